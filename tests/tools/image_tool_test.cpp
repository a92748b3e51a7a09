// quillon-image driven as a user drives it: the real executable, real
// files, its exit status and what it prints.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "engine/adapter_protocol.h"
#include "engine/firmware_image.h"
#include "tests/tools/program_run.h"

namespace quillon::test {
namespace {

using Bytes = std::vector<unsigned char>;

// Distinct values in every field, so a field packed into the wrong place shows.
const std::vector<std::string> kFieldOptions{"--image-version", "0x07",
                                             "--base-version",  "0x03",
                                             "--match-byte",    "0xA5",
                                             "--product-code",  "1234",
                                             "--match-block",   "0102030405060708"};

// Flash content of the test's own: no period that divides a page, and the
// kept bytes 0x7FFC-0x7FFE unlike their neighbours.
Bytes TestFlash() {
  Bytes flash(kFlashSize);
  for (std::size_t a = 0; a < flash.size(); ++a)
    flash[a] = static_cast<unsigned char>(a * 7 + a / 251);
  // These are the kept bytes the checksum leaves out, so a packed checksum equals the flash sum
  // minus 3 * 0xEE.
  for (std::size_t a = kKeptBytesStart; a < kKeptBytesStart + 3u; ++a) flash[a] = 0xEE;
  return flash;
}

Bytes Unscrambled(Bytes image) {
  // Scrambling is a XOR with one constant, so applying it again undoes it; the argument is taken
  // by value so the caller's bytes stay scrambled.
  for (unsigned char& byte : image) byte ^= protocol::kScrambleConstant;
  return image;
}

// The test's own unpacking, apart from the engine's on purpose.
std::uint32_t LittleEndianAt(const Bytes& bytes, std::size_t offset) {
  // The top byte is widened to 32 bits before its 24-bit shift, so a byte of 0x80 or more does not
  // shift into int's sign bit.
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
         std::uint32_t{bytes[offset + 3]} << 24;
}

std::string Hex8(std::uint32_t value) {
  char text[16];
  // For example, 0x1234 prints as "0x00001234", matching the tool's checksum lines.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

class ImageToolTest : public testing::Test {
 protected:
  ProgramRun Tool(std::vector<std::string> arguments) const {
    // The tool's path goes first, as argv[0].
    arguments.insert(arguments.begin(), QUILLON_IMAGE_TOOL);
    return RunProgram(arguments);
  }
  ProgramRun Pack(const std::string& flash, const std::string& image) const {
    std::vector<std::string> arguments{"pack", flash, image};
    arguments.insert(arguments.end(), kFieldOptions.begin(), kFieldOptions.end());
    return Tool(arguments);
  }
  // Packs `flash` and returns the stored image.
  Bytes PackedImageOf(const Bytes& flash) const {
    WriteBytes(dir / "flash.bin", flash);
    const ProgramRun run = Pack(dir / "flash.bin", dir / "image.img");
    // EXPECT, not ASSERT, because the helper returns a value; a failed pack is reported and the
    // bytes read come from whatever file is there.
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return ReadBytes(dir / "image.img");
  }

  ScratchDirectory dir;
};

TEST_F(ImageToolTest, PackWritesTheScrambledSignedImage) {
  const Bytes flash = TestFlash();
  WriteBytes(dir / "flash.bin", flash);
  const ProgramRun run = Pack(dir / "flash.bin", dir / "image.img");
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");

  const Bytes stored = ReadBytes(dir / "image.img");
  // The signature is compared in the stored bytes, before unscrambling.
  ASSERT_EQ(stored.size(), kImageSize);
  EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 4),
            Bytes(kImageSignature.begin(), kImageSignature.end()));
  const Bytes image = Unscrambled(stored);
  // Header offsets: 5 image version, 16 match byte, 17 base version, 18-19 product code, 20-27
  // match block, 12-15 checksum.
  EXPECT_EQ(image[5], 0x07);
  EXPECT_EQ(image[16], 0xA5);
  EXPECT_EQ(image[17], 0x03);
  EXPECT_EQ(Bytes(image.begin() + 18, image.begin() + 20), (Bytes{0x12, 0x34}));
  EXPECT_EQ(Bytes(image.begin() + 20, image.begin() + 28), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  const std::uint32_t flashSum = std::accumulate(flash.begin(), flash.end(), std::uint32_t{0});
  EXPECT_EQ(LittleEndianAt(image, 12), flashSum - 3 * 0xEE);
  // All remaining header bytes must be zero.
  for (std::size_t offset : {4, 6, 7, 8, 9, 10, 11, 28, 29, 30, 31})
    EXPECT_EQ(image[offset], 0) << offset;
  EXPECT_EQ(Bytes(image.begin() + kSignedHeaderSize, image.end()), flash);
}

TEST_F(ImageToolTest, InspectPrintsWhatPackWrote) {
  const Bytes image = Unscrambled(PackedImageOf(TestFlash()));
  // The stored and computed checksums agree for a good image, so the same text is expected on both
  // lines.
  const std::string checksum = Hex8(LittleEndianAt(image, 12));

  const ProgramRun run = Tool({"inspect", "--require-signed", dir / "image.img"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "form: signed\n"
            "image version: 0x07\n"
            "base version: 0x03\n"
            "match byte: 0xA5\n"
            "product code: 12 34\n"
            "match block: 01 02 03 04 05 06 07 08\n"
            "stored checksum: " +
                checksum +
                "\n"
                "computed checksum: " +
                checksum +
                "\n"
                "checksum holds: yes\n");
}

TEST_F(ImageToolTest, ChecksumLeavesOutExactlyTheKeptBytes) {
  // base comes from the unchanged flash; each case then flips the top bit of one byte and packs
  // again.
  const std::uint32_t base = LittleEndianAt(Unscrambled(PackedImageOf(TestFlash())), 12);
  const struct {
    std::size_t address;
    bool counts;
  } cases[] = {{0x0000, true},  {0x7FFB, true},  {0x7FFC, false},
               {0x7FFD, false}, {0x7FFE, false}, {0x7FFF, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    Bytes flash = TestFlash();
    const unsigned char old = flash[c.address];
    flash[c.address] ^= 0x80;
    const std::uint32_t checksum = LittleEndianAt(Unscrambled(PackedImageOf(flash)), 12);
    // A counted byte moves the sum by its change: base - old + new, in wrapping 32-bit arithmetic.
    // A kept byte leaves the sum at base: 0xEE becomes 0x6E with no effect.
    EXPECT_EQ(checksum, c.counts ? base - old + flash[c.address] : base);
  }
}

TEST_F(ImageToolTest, InspectTakesAnImageWithoutTheSignatureAsPlain) {
  Bytes plain = TestFlash();
  plain.resize(kImageSize, 0x55);  // the 32 bytes after the flash content are not part of it
  WriteBytes(dir / "plain.img", plain);
  // Only the first kFlashSize bytes are summed, since the 32 padding bytes are not flash content.
  const std::uint32_t flashSum = std::accumulate(plain.begin(), plain.begin() + kFlashSize, 0u);

  const ProgramRun run = Tool({"inspect", dir / "plain.img"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "form: plain\ncomputed checksum: " + Hex8(flashSum) + "\n");
}

// Every bad input: one error line saying where, exit status 1, and the
// directory exactly as it was (the old output file untouched, no temporary).
class BadInputTest : public ImageToolTest {
 protected:
  void SetUp() override {
    const Bytes flash = TestFlash();
    const Bytes image = PackedImageOf(flash);
    WriteBytes(dir / "short.bin", Bytes(100, 0));
    // out.img holds "old" so each failing case can check that the output is left untouched.
    WriteBytes(dir / "out.img", kOldOutput);
    Bytes plain = flash;
    plain.resize(kImageSize, 0xFF);
    WriteBytes(dir / "plain.img", plain);
    // One flash byte one higher than the checksum in the header counted it.
    Bytes broken = image;
    // The byte is unscrambled, raised by one and scrambled again. TestFlash has 1 at 0x100, which
    // becomes 2 with no wrap, so the computed checksum is the stored one plus 1.
    broken[kSignedHeaderSize + 0x100] = static_cast<unsigned char>(
        ((broken[kSignedHeaderSize + 0x100] ^ protocol::kScrambleConstant) + 1) ^
        protocol::kScrambleConstant);
    WriteBytes(dir / "bad-checksum.img", broken);
    storedChecksum = LittleEndianAt(Unscrambled(image), 12);
  }

  const Bytes kOldOutput{'o', 'l', 'd'};
  std::uint32_t storedChecksum = 0;
};

std::string Substituted(std::string text, const std::string& dir) {
  // 5 is the length of "{dir}"; every occurrence is replaced.
  for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
  return text;
}

std::vector<std::string> WithFields(std::vector<std::string> arguments,
                                    std::vector<std::string> fieldChanges = {}) {
  std::vector<std::string> fields = kFieldOptions;
  // An odd last entry without a value is ignored.
  for (std::size_t i = 0; i + 1 < fieldChanges.size(); i += 2) {
    const auto option = std::find(fields.begin(), fields.end(), fieldChanges[i]);
    if (fieldChanges[i + 1] == "<none>") {
      fields.erase(option, option + 2);
    } else {
      *(option + 1) = fieldChanges[i + 1];
    }
  }
  arguments.insert(arguments.end(), fields.begin(), fields.end());
  return arguments;
}

TEST_F(BadInputTest, GetsOneErrorLineAndLeavesNoFileBehind) {
  // These operands are valid, so each case built on them fails only for its field change.
  const std::vector<std::string> good{"pack", "{dir}/flash.bin", "{dir}/out.img"};
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {WithFields({"pack", "{dir}/short.bin", "{dir}/out.img"}),
       "quillon-image pack: {dir}/short.bin: expected 32768 bytes, got 100"},
      {WithFields({"pack", "{dir}/missing.bin", "{dir}/out.img"}),
       "quillon-image pack: {dir}/missing.bin: cannot open: No such file or directory"},
      {WithFields(good, {"--match-byte", "0x100"}),
       "quillon-image pack: --match-byte: '0x100' is out of range (0x00 to 0xFF)"},
      {WithFields(good, {"--base-version", "99999999999999999999"}),
       "quillon-image pack: --base-version: '99999999999999999999' is out of range (0x00 to 0xFF)"},
      {WithFields(good, {"--image-version", "1x"}),
       "quillon-image pack: --image-version: '1x' is not a byte value (0x00 to 0xFF)"},
      {WithFields(good, {"--product-code", "441"}),
       "quillon-image pack: --product-code: '441': expected 4 hex digits, got 3"},
      {WithFields(good, {"--match-block", "QUILLON1"}),
       "quillon-image pack: --match-block: 'QUILLON1': expected 16 hex digits, got 8"},
      {WithFields(good, {"--match-block", "5155494C4C4F4E3G"}),
       "quillon-image pack: --match-block: '5155494C4C4F4E3G' is not hex digits"},
      {WithFields(good, {"--base-version", "<none>"}),
       "quillon-image pack: missing --base-version"},
      {WithFields({"pack", "{dir}/flash.bin", "{dir}/out.img", "--match-byte", "0x5A"}),
       "quillon-image pack: --match-byte given twice"},
      {{"pack", "{dir}/flash.bin", "{dir}/out.img", "--match-block"},
       "quillon-image pack: --match-block needs a value"},
      {WithFields({"pack", "{dir}/flash.bin", "{dir}/out.img", "--force"}),
       "quillon-image pack: unknown option --force"},
      {WithFields({"pack", "{dir}/flash.bin"}), "quillon-image pack: missing IMAGE file"},
      {WithFields({"pack", "{dir}/flash.bin", "{dir}/out.img", "{dir}/more.img"}),
       "quillon-image pack: unexpected operand '{dir}/more.img'"},
      {WithFields({"pack", "{dir}/flash.bin", "{dir}/no-such-dir/out.img"}),
       "quillon-image pack: {dir}/no-such-dir/out.img: cannot create a temporary beside it: "
       "No such file or directory"},
      {{"inspect", "{dir}/flash.bin"},
       "quillon-image inspect: {dir}/flash.bin: expected 32800 bytes, got 32768"},
      {{"inspect", "{dir}"}, "quillon-image inspect: {dir}: cannot read: Is a directory"},
      {{"inspect", "{dir}/bad-checksum.img"},
       "quillon-image inspect: {dir}/bad-checksum.img: checksum mismatch: stored " +
           Hex8(storedChecksum) + ", computed " + Hex8(storedChecksum + 1)},
      {{"inspect", "--require-signed", "{dir}/plain.img"},
       "quillon-image inspect: {dir}/plain.img: not a signed image (bytes 0-3 are not the "
       "signature 34 4A 83 81)"},
      {{"demo-flash"}, "quillon-image demo-flash: missing FLASH file"},
      {{"unpack", "{dir}/out.img"}, "quillon-image: unknown command 'unpack' (--help for usage)"},
      // Control characters in what the user typed are shown escaped, so the
      // error stays on one line and cannot steer the terminal.
      {{"un\npack"}, "quillon-image: unknown command 'un\\npack' (--help for usage)"},
      {{"inspect", "{dir}/new\tline\x1b[2J.img"},
       "quillon-image inspect: {dir}/new\\tline\\x1B[2J.img: cannot open: No such file or "
       "directory"},
      {WithFields(good, {"--match-byte", "0x5\r"}),
       "quillon-image pack: --match-byte: '0x5\\r' is not a byte value (0x00 to 0xFF)"},
      {{}, "quillon-image: missing command (pack, plain, inspect or demo-flash; --help for usage)"},
  };
  const std::string dirPath = dir.Path();
  // The snapshot is taken after SetUp, so it holds the files made there.
  const std::set<std::string> filesBefore = dir.FileNames();
  for (const auto& c : cases) {
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments)
      arguments.push_back(Substituted(argument, dirPath));
    const std::string expected = Substituted(c.error, dirPath);
    SCOPED_TRACE(expected);

    const ProgramRun run = Tool(arguments);
    EXPECT_EQ(run.exitStatus, 1);
    // Exactly one line: the expected text followed by a single newline.
    EXPECT_EQ(run.err, expected + "\n");
    // No file may appear or vanish, including a temporary beside the output.
    EXPECT_EQ(dir.FileNames(), filesBefore);
    EXPECT_EQ(ReadBytes(dir / "out.img"), kOldOutput);
  }
}

TEST_F(BadInputTest, ChecksumMismatchStillShowsTheFields) {
  // The exit status is 1, yet stdout still carries the header fields and the failed check.
  const ProgramRun run = Tool({"inspect", dir / "bad-checksum.img"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.out.find("form: signed\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("checksum holds: no\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace quillon::test
