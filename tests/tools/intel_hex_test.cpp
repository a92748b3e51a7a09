// quillon-image reading Intel HEX flash files: both image forms from one,
// and each way a HEX file can be wrong, told with the line it stands on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/firmware_image.h"
#include "tests/support/intel_hex_records.h"
#include "tests/tools/program_run.h"

namespace quillon::test {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr auto* Record = &IntelHexRecord;
std::string Data(unsigned offset, const Bytes& data) { return Record(0x00, offset, data); }
// An address record of a 16-bit value.
std::string Address(unsigned type, unsigned value) {
  return Record(type, 0,
                {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)});
}
std::string Linear(unsigned upper) { return Address(0x04, upper); }
std::string Segment(unsigned segment) { return Address(0x02, segment); }
const std::string kEnd = kIntelHexEnd;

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
  hex.pop_back();
  hex += "\r\n";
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
      {one + Record(0x06, 0, {0, 0, 0, 0}) + kEnd,
       "2: record type 06 is not read (only 00, 01, 02, 03, 04 and 05 are)"},
      {one + Record(0x05, 0, {0, 0, 0, 1}) + Record(0x03, 0, {0, 0, 0, 1}) + kEnd,
       "3: a second start-address record (the first is on line 2)"},
      {Record(0x03, 0, {0, 0, 1}) + kEnd,
       "1: an address record of type 03 holds 4 data bytes, not 3"},
      {Record(0x05, 0, {0, 0, 0, 0, 1}) + kEnd,
       "1: an address record of type 05 holds 4 data bytes, not 5"},
      {one + one.substr(0, 21) + "\n" + kEnd, "2: record says 16 data bytes but holds 5"},
      {one + "\n" + one.substr(1) + kEnd, "3: a record starts with ':'"},
      {one + ":02000004G0000A\n" + kEnd, "2: not a hex digit in '02000004G0000A'"},
      {one + ":0200000400000\n" + kEnd, "2: odd number of hex digits"},
      {one + ":00000000\n" + kEnd, "2: record too short"},
      {one + Record(0x04, 0, {0, 0, 0}) + kEnd,
       "2: an address record of type 04 holds 2 data bytes, not 3"},
      {one + Record(0x02, 0, {0}) + kEnd,
       "2: an address record of type 02 holds 2 data bytes, not 1"},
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

// What GNU objcopy writes for an entry point: a start address, segment:offset
// (03) or linear (05), before or after the data.
TEST_F(IntelHexTest, AStartAddressIsReadIgnoredAndToldByInspect) {
  const Bytes data = Pattern(16, 9);
  Bytes plain(kImageSize, 0xFF);
  std::copy(data.begin(), data.end(), plain.begin() + 0x0100);
  const std::string body = Data(0x0100, data);
  const struct {
    std::string name;
    std::string hex;
    std::string startLine;
  } cases[] = {
      {"linear.hex", Record(0x05, 0, {0x00, 0x40, 0x10, 0x00}) + body + kEnd,
       "start address: 0x00401000 (record 05), ignored: a flash image has no entry point\n"},
      {"segment.ihx", body + Record(0x03, 0, {0x12, 0x34, 0x00, 0x10}) + kEnd,
       "start address: 0x1234:0x0010 (record 03), ignored: a flash image has no entry point\n"},
      {"none.hex", body + kEnd, ""},
  };
  WriteBytes(dir / "raw.img", plain);
  const std::string rawInspect = Tool({"inspect", dir / "raw.img"}).out;
  ASSERT_TRUE(rawInspect.starts_with("form: plain\ncomputed checksum: 0x")) << rawInspect;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(dir / c.name, c.hex);
    const ProgramRun made = Tool({"plain", dir / c.name, dir / "out.img"});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    EXPECT_EQ(made.out + made.err, "");
    EXPECT_EQ(ReadBytes(dir / "out.img"), plain);
    // inspect reads the HEX file as the plain image plain made of it.
    const ProgramRun inspected = Tool({"inspect", dir / c.name});
    EXPECT_EQ(inspected.exitStatus, 0) << inspected.err;
    EXPECT_EQ(inspected.out, rawInspect + c.startLine);
    const ProgramRun required = Tool({"inspect", "--require-signed", dir / c.name});
    EXPECT_EQ(required.exitStatus, 1);
    EXPECT_TRUE(
        required.err.starts_with("quillon-image inspect: " + dir / c.name + ": not a signed image"))
        << required.err;
  }
}

// Every line a colon and hex digits with their checksum right: Intel HEX,
// whatever the name says and however long it is, so never raw bytes.
TEST_F(IntelHexTest, AFileOfRecordsUnderAnotherNameIsRefusedAsRawBytes) {
  // 32800 bytes of records (as many as an image has bytes), and 32768.
  const std::string record = Data(0x0000, Pattern(16, 1));  // 44 bytes a line
  const auto ofSize = [&](std::size_t size) {
    std::string hex;
    while (hex.size() + record.size() + kEnd.size() <= size) hex += record;
    hex += kEnd;
    // Pad with blank lines, which Intel HEX readers skip.
    return hex + std::string(size - hex.size(), '\n');
  };
  const std::string imageSized = ofSize(kImageSize);
  const std::string flashSized = ofSize(kFlashSize);
  ASSERT_EQ(imageSized.size(), kImageSize);
  WriteText(dir / "image.img", imageSized);
  WriteText(dir / "flash.bin", flashSized);
  WriteText(dir / "short.txt", record + kEnd);
  const std::string why =
      ": Intel HEX, not raw bytes: name it *.hex or *.ihx to have it read as "
      "Intel HEX\n";
  const struct {
    std::vector<std::string> arguments;
    std::string file;
  } cases[] = {
      {{"inspect", dir / "image.img"}, dir / "image.img"},
      {{"plain", dir / "flash.bin", dir / "out.img"}, dir / "flash.bin"},
      {{"plain", dir / "short.txt", dir / "out.img"}, dir / "short.txt"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = Tool(c.arguments);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "quillon-image " + c.arguments[0] + ": " + c.file + why);
  }
  EXPECT_TRUE(dir.FileNames().count("out.img") == 0);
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
