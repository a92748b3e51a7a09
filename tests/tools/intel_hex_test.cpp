// quillon-image reading Intel HEX flash files: both image forms from one,
// and each way a HEX file can be wrong, told with the line it stands on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/firmware_image.h"
#include "tests/tools/program_run.h"

namespace quillon::test {
namespace {

using Bytes = std::vector<unsigned char>;

// One record with its checksum, as a HEX writer would put it.
std::string Record(unsigned type, unsigned offset, const Bytes& data) {
  Bytes bytes{static_cast<unsigned char>(data.size()), static_cast<unsigned char>(offset >> 8),
              static_cast<unsigned char>(offset), static_cast<unsigned char>(type)};
  bytes.insert(bytes.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (const unsigned char byte : bytes) sum += byte;
  bytes.push_back(static_cast<unsigned char>(-sum));
  std::string line = ":";
  for (const unsigned char byte : bytes) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", byte);
    line += digits;
  }
  return line + "\n";
}

std::string Data(unsigned offset, const Bytes& data) { return Record(0x00, offset, data); }
// An address record of a 16-bit value.
std::string Address(unsigned type, unsigned value) {
  return Record(type, 0,
                {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)});
}
std::string Linear(unsigned upper) { return Address(0x04, upper); }
std::string Segment(unsigned segment) { return Address(0x02, segment); }
const std::string kEnd = ":00000001FF\n";

Bytes Pattern(std::size_t count, unsigned seed) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(seed + i * 13);
  return bytes;
}

void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, Bytes(text.begin(), text.end()));
}

class IntelHexTest : public testing::Test {
 protected:
  ProgramRun Tool(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), QUILLON_IMAGE_TOOL);
    return RunProgram(arguments);
  }

  ScratchDirectory dir;
};

const std::vector<std::string> kPackFields{"pack",
                                           "--image-version",
                                           "0x02",
                                           "--base-version",
                                           "0x01",
                                           "--match-byte",
                                           "0x5A",
                                           "--product-code",
                                           "4410",
                                           "--match-block",
                                           "5155494C4C4F4E31"};

TEST_F(IntelHexTest, BothFormsHoldTheRecordsBytesAndFFInTheGaps) {
  // 16-byte records from 0x0000 to 0x3FFF under a linear base of 0, then
  // two records under segment 0x0700 (base 0x7000) ending at 0x7FFF; a
  // lower-case line and CR LF line ends, as Windows tools write them.
  Bytes flash(kFlashSize, 0xFF);
  std::string hex = Linear(0);
  for (unsigned address = 0; address < 0x4000; address += 16) {
    const Bytes data = Pattern(16, address / 16);
    std::copy(data.begin(), data.end(), flash.begin() + address);
    hex += Data(address, data);
  }
  const Bytes top = Pattern(0x20, 0x77);
  std::copy(top.begin(), top.end(), flash.begin() + 0x7FE0);
  std::string lower = Data(0x0FE0, Bytes(top.begin(), top.begin() + 16));
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  hex += Segment(0x0700) + lower;
  hex += Data(0x0FF0, Bytes(top.begin() + 16, top.end()));
  hex.insert(hex.size() - 1, "\r");
  hex += kEnd;
  WriteText(dir / "flash.hex", hex);
  WriteText(dir / "flash.IHX", hex);
  WriteBytes(dir / "flash.bin", flash);

  const ProgramRun plain = Tool({"plain", dir / "flash.IHX", dir / "plain.img"});
  ASSERT_EQ(plain.exitStatus, 0) << plain.err;
  Bytes expectedPlain = flash;
  expectedPlain.resize(kImageSize, 0xFF);
  EXPECT_EQ(ReadBytes(dir / "plain.img"), expectedPlain);
  EXPECT_EQ(Tool({"inspect", dir / "plain.img"}).out.substr(0, 12), "form: plain\n");

  // The signed image of the HEX file is the one of the same bytes raw.
  std::vector<std::string> fromHex = kPackFields, fromBinary = kPackFields;
  fromHex.insert(fromHex.begin() + 1, {dir / "flash.hex", dir / "hex.img"});
  fromBinary.insert(fromBinary.begin() + 1, {dir / "flash.bin", dir / "bin.img"});
  const ProgramRun packed = Tool(fromHex);
  ASSERT_EQ(packed.exitStatus, 0) << packed.err;
  ASSERT_EQ(Tool(fromBinary).exitStatus, 0);
  EXPECT_EQ(ReadBytes(dir / "hex.img"), ReadBytes(dir / "bin.img"));
  EXPECT_EQ(Tool({"inspect", "--require-signed", dir / "hex.img"}).exitStatus, 0);
}

TEST_F(IntelHexTest, ABadFileIsRefusedWithTheLineItStandsOn) {
  const std::string one = Data(0x0000, Pattern(16, 1));
  std::string badChecksum = Data(0x0010, Pattern(16, 2));
  badChecksum[badChecksum.size() - 2] ^= 1;
  const struct {
    std::string hex;
    std::string error;
  } cases[] = {
      {one + badChecksum + kEnd, "2: checksum 0x"},
      {one + Data(0x7FF8, Pattern(16, 3)) + kEnd,
       "2: address 0x8000 is outside the flash (0x0000-0x7FFF)"},
      {Linear(1) + Data(0x0000, {0x12}) + kEnd,
       "2: address 0x10000 is outside the flash (0x0000-0x7FFF)"},
      {Segment(0x0800) + Data(0x0000, {0x12}) + kEnd,
       "2: address 0x8000 is outside the flash (0x0000-0x7FFF)"},
      {one + Data(0x0100, {1}) + Data(0x0008, {0xAA, 0xBB}) + kEnd,
       "3: address 0x0008 is already set by line 1"},
      {one + Segment(0x0000) + Linear(0) + Data(0x000F, {1}) + kEnd,
       "4: address 0x000F is already set by line 1"},
      {one + Record(0x03, 0, {0, 0, 0, 0}) + kEnd,
       "2: record type 03 is not read (only 00, 01, 02 and 04 are)"},
      {one + Record(0x05, 0, {0, 0, 0, 0}) + kEnd,
       "2: record type 05 is not read (only 00, 01, 02 and 04 are)"},
      {one + one.substr(0, 21) + "\n" + kEnd, "2: record says 16 data bytes but holds 5"},
      {one + "\n" + one.substr(1) + kEnd, "3: a record starts with ':'"},
      {one + ":02000004G0000A\n" + kEnd, "2: not a hex digit in '02000004G0000A'"},
      {one + ":0200000400000\n" + kEnd, "2: odd number of hex digits"},
      {one + ":00000000\n" + kEnd, "2: record too short"},
      {one + Record(0x04, 0, {0, 0, 0}) + kEnd, "2: an address record holds 2 data bytes, not 3"},
      {one + Record(0x01, 0, {0}), "2: an end-of-file record holds no data"},
      {one + kEnd + one, "3: a record after the end-of-file record of line 2"},
      {one + Data(0x0010, Pattern(16, 5)), "3: no end-of-file record: the file may be cut short"},
      {"", "1: no end-of-file record: the file may be cut short"},
  };
  const Bytes old{'o', 'l', 'd'};
  WriteBytes(dir / "out.img", old);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    WriteText(dir / "bad.hex", c.hex);
    for (const std::string command : {"plain", "pack"}) {
      std::vector<std::string> arguments{command, dir / "bad.hex", dir / "out.img"};
      if (command == "pack")
        arguments.insert(arguments.end(), kPackFields.begin() + 1, kPackFields.end());
      const ProgramRun run = Tool(arguments);
      EXPECT_EQ(run.exitStatus, 1);
      const std::string prefix = "quillon-image " + command + ": " + dir / "bad.hex" + ":";
      EXPECT_TRUE(run.err.starts_with(prefix + c.error)) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_EQ(ReadBytes(dir / "out.img"), old);
    }
  }
}

TEST_F(IntelHexTest, APlainImageThatWouldReadAsSignedIsRefused) {
  Bytes flash(kFlashSize, 0x00);
  std::copy(kImageSignature.begin(), kImageSignature.end(), flash.begin());
  WriteBytes(dir / "flash.bin", flash);
  const ProgramRun run = Tool({"plain", dir / "flash.bin", dir / "out.img"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "quillon-image plain: " + dir / "flash.bin" +
                         ": the flash content starts with the signature of a signed image\n");
  EXPECT_TRUE(dir.FileNames().count("out.img") == 0);
}

}  // namespace
}  // namespace quillon::test
