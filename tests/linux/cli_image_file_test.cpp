// quillon-cli with an image file the user chose: checked as the built-in
// image is, asked about when it is plain, and refused before anything
// reaches the adapter when it is not an image this program may use.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/linux/cli_fixture.h"
#include "tests/linux/scratch_folder.h"
#include "tests/support/intel_hex_records.h"
#include "tests/support/test_images.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

// The texts these tests quote hold nothing JSON escapes.
std::string JsonQuoted(const std::string& text) { return '"' + text + '"'; }

// The stored image with one flash byte changed after its checksum was taken.
FirmwareImage WithFlashByteChanged(FirmwareImage image) {
  image[kSignedHeaderSize + 0x1234] ^= 0x01;
  return image;
}

// DemoHeader with only its product code replaced; 0x12 0x34 makes the other-product case.
SignedImageHeader HeaderForProduct(std::uint8_t high, std::uint8_t low) {
  SignedImageHeader header = DemoHeader();
  header.productCode = {high, low};
  return header;
}

// Records of `flash` from address 0, `size` bytes of it, `each` bytes a record.
std::string HexRecordsOf(const std::array<std::uint8_t, kFlashSize>& flash, std::size_t size,
                         std::size_t each) {
  // Data records (type 00) of `each` bytes at addresses 0, each, 2·each and so on; the last record
  // is shorter when size is not a multiple. For example, size 64 with each 16 gives four records
  // at 0, 16, 32 and 48.
  std::string hex;
  for (std::size_t at = 0; at < size; at += each)
    hex += IntelHexRecord(
        0x00, static_cast<unsigned>(at),
        std::vector<unsigned char>(flash.begin() + at, flash.begin() + std::min(size, at + each)));
  return hex;
}

// A toolchain's HEX file that happens to be exactly as long as an image.
// 744 records of 16 bytes and one of 20 (44 and 52 characters a line) and
// the end-of-file record (12) are 32800 bytes.
std::string ImageSizedHex() {
  const std::array<std::uint8_t, kFlashSize> flash = DemoFlash();
  return HexRecordsOf(flash, 744 * 16, 16) +
         IntelHexRecord(
             0x00, 744 * 16,
             std::vector<unsigned char>(flash.begin() + 744 * 16, flash.begin() + 744 * 16 + 20)) +
         kIntelHexEnd;
}

// The flash content an Intel HEX file of the first `size` bytes of the demo
// flash leaves: those bytes, 0xFF after them.
std::array<std::uint8_t, kFlashSize> DemoFlashUpTo(std::size_t size) {
  std::array<std::uint8_t, kFlashSize> flash = DemoFlash();
  // For fw.hex, size is 11924: bytes from 11924 to the end become 0xFF.
  std::fill(flash.begin() + static_cast<std::ptrdiff_t>(size), flash.end(), 0xFF);
  return flash;
}

// The text that follows "The image PATH" on the plain-image notice.
const std::string kPlainLine =
    " is plain: it has no header, and it is programmed without any check against the adapter.";

class ImageFileTest : public CliTest {
 protected:
  // The arguments are taken by value, so the caller's list is left unchanged; --image and the path
  // are appended at the end.
  std::vector<std::string> With(std::vector<std::string> arguments, const std::string& image) {
    arguments.insert(arguments.end(), {"--image", image});
    return arguments;
  }

  ScratchFolder folder;
};

TEST_F(ImageFileTest, ABadFileGetsOneLineAndItsStatusAndNothingReachesTheAdapter) {
  const FirmwareImage good = DemoSignedImage();
  // The test expects the header to store StoredChecksum of the scrambled image, printed below as
  // `stored`.
  const std::uint32_t checksum = StoredChecksum([&] {
    FirmwareImage unscrambled = good;
    Scramble(unscrambled);
    return unscrambled;
  }());
  // The directory with a trailing separator. The row with an empty file name therefore opens the
  // folder itself and expects "Is a directory".
  const std::string dir = folder / "";
  folder.Write("short.img", std::vector<std::uint8_t>(100, 0x00));
  folder.Write("empty.img", std::vector<std::uint8_t>());
  // One byte more than a good image; the expected message says only "longer than 32800 bytes", not
  // the count.
  std::vector<std::uint8_t> longer(good.begin(), good.end());
  longer.push_back(0xFF);
  folder.Write("long.img", longer);
  folder.Write("bad-checksum.img", WithFlashByteChanged(good));
  folder.Write("other-product.img", DemoSignedImage(HeaderForProduct(0x12, 0x34)));
  // records.img tests that HEX text is detected even when its size matches an image, which holds
  // only if the text is exactly kImageSize long.
  ASSERT_EQ(ImageSizedHex().size(), kImageSize);
  folder.Write("records.img", ImageSizedHex());
  folder.Write("type-06.hex",
               IntelHexRecord(0x00, 0, {1}) + IntelHexRecord(0x06, 0, {1}) + kIntelHexEnd);
  // Demo flash with the signed-image signature copied to its start, written as four 16-byte
  // records. A HEX file whose content looks signed is refused.
  std::array<std::uint8_t, kFlashSize> signedLooking = DemoFlash();
  std::ranges::copy(kImageSignature, signedLooking.begin());
  folder.Write("signature.hex", HexRecordsOf(signedLooking, 64, 16) + kIntelHexEnd);
  // The raw signed image under a .hex name is read as HEX, and its first line fails for not
  // starting with ':'.
  folder.Write("image.hex", good);
  char changed[16];
  // The changed byte, unscrambled, is one bit away from the counted one.
  const std::uint8_t was = good[kSignedHeaderSize + 0x1234] ^ protocol::kScrambleConstant;
  // The checksum behaves as a byte sum over unscrambled flash: the counted byte is removed and its
  // one-bit-changed value is added, in 32-bit unsigned arithmetic. For example, 0x1000 with was =
  // 0x40 gives 0x1000 − 0x40 + 0x41 = 0x1001. "0x" with eight digits and the terminator needs 11
  // of the 16 chars.
  std::snprintf(changed, sizeof changed, "0x%08X",
                static_cast<unsigned>(checksum - was + (was ^ 0x01)));
  char stored[16];
  std::snprintf(stored, sizeof stored, "0x%08X", static_cast<unsigned>(checksum));

  const struct {
    std::string file;
    int status;
    std::string outcome;
    std::string error;
  } cases[] = {
      {"missing.img", 9, "image-unreadable",
       dir + "missing.img: cannot open: No such file or directory"},
      {"", 9, "image-unreadable", dir + ": cannot read: Is a directory"},
      {"short.img", 10, "image-wrong-size",
       dir + "short.img: not an image: 100 bytes, not 32800 bytes"},
      {"empty.img", 10, "image-wrong-size",
       dir + "empty.img: not an image: 0 bytes, not 32800 bytes"},
      {"long.img", 10, "image-wrong-size", dir + "long.img: not an image: longer than 32800 bytes"},
      {"bad-checksum.img", 11, "image-checksum-mismatch",
       dir + "bad-checksum.img: the header's checksum " + stored +
           " does not match the flash content's " + changed},
      {"other-product.img", 12, "image-other-product",
       dir + "other-product.img: an image for product 0x12 0x34; this program's adapter is "
             "product 0x44 0x10"},
      // Intel HEX is never taken for a raw image, and its bad records are
      // refused with their line.
      {"records.img", 15, "image-hex-unnamed",
       dir + "records.img: Intel HEX, not an image: name it *.hex or *.ihx to program its "
             "records as a plain image"},
      {"type-06.hex", 14, "image-bad-hex",
       dir + "type-06.hex:2: record type 06 is not read (only 00, 01, 02, 03, 04 and 05 are)"},
      {"signature.hex", 14, "image-bad-hex",
       dir + "signature.hex: the flash content starts with the signature of a signed image"},
      {"image.hex", 14, "image-bad-hex", dir + "image.hex:1: a record starts with ':'"},
  };
  EmulatedAdapter adapter(testbed, {});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // --yes would answer any question: none is asked.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"update", "--yes"}, std::vector<std::string>{"info"}}) {
      const CliResult run = RunCli(kCli, {With(command, dir + c.file)}, &adapter);
      EXPECT_EQ(run.status, c.status) << command[0];
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "quillon-cli: " + c.error + "\n");
    }
    // With --json, the refusal goes to stdout as one object that carries the outcome name, the
    // status and the same error text.
    const CliResult json = RunCli(kCli, {With({"update", "--json"}, dir + c.file)}, &adapter);
    EXPECT_EQ(json.status, c.status);
    EXPECT_EQ(json.out, R"({"command":"update","outcome":")" + c.outcome + R"(","status":)" +
                            std::to_string(c.status) + R"(,"error":)" + JsonQuoted(c.error) +
                            "}\n");
  }
  EXPECT_TRUE(adapter.Adapter().Received().empty());
}

// A signed file must give the same 589-report trace and the same flash that the built-in image's
// update gives.
TEST_F(ImageFileTest, ASignedFileIsProgrammedAsTheBuiltInImageIs) {
  const FirmwareImage image = DemoSignedImage();
  EmulatedAdapter adapter(testbed, {});
  const CliResult run =
      RunCli(kCli, {With({"update"}, folder.Write("signed.img", image))}, &adapter);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.ends_with("Programming: 589/589 reports sent\nOK: Update Success!\n"))
      << run.out;
  EXPECT_EQ(adapter.Adapter().Received(),
            rig::ExpectedSignedUpdateTrace(image, sim::DefaultIdentity()));
  EXPECT_EQ(adapter.Adapter().Flash(), rig::ExpectedFlash(image, sim::DefaultIdentity()));
}

TEST_F(ImageFileTest, ASignedFileIsCheckedAgainstTheAdapter) {
  // Built on version 0x03: the adapter, running 0x00, is not what it is for.
  SignedImageHeader header = DemoHeader();
  // baseVersion 0x03 does not match the adapter's version 0x00, so the CLI stops with status 4
  // after only query-device and reset.
  header.baseVersion = 0x03;
  EmulatedAdapter adapter(testbed, {});
  const CliResult run = RunCli(
      kCli, {With({"update"}, folder.Write("other-base.img", DemoSignedImage(header)))}, &adapter);
  EXPECT_EQ(run.status, 4);
  EXPECT_TRUE(run.out.ends_with(
      "INFO: This usb device firmware version is:[0x00].\nDont need to update it.\n"))
      << run.out;
  EXPECT_EQ(rig::CommandSummary(adapter.Adapter().Received()), "query-device reset");
}

struct PlainCase {
  const char* name;
  std::vector<std::string> options;
  bool terminal;
  int status;
  std::string answerLine;
};

// --no-downgrade does not answer the plain image's question, so without a terminal the image is
// still declined.
const PlainCase kPlainCases[] = {
    {"yes", {"--yes"}, false, 0, "Program it? yes (--yes)"},
    {"no_terminal", {}, false, 4, "Program it? no (no terminal to ask; --yes answers yes)"},
    {"no_downgrade_does_not_answer",
     {"--no-downgrade"},
     false,
     4,
     "Program it? no (no terminal to ask; --yes answers yes)"},
    {"asked_on_the_terminal", {}, true, 0, "Program it? [y/N] "},
};

class PlainImageTest : public ImageFileTest, public testing::WithParamInterface<PlainCase> {};

TEST_P(PlainImageTest, IsProgrammedWithoutAnyCheckOnlyOnceTheUserSaysYes) {
  const PlainCase& plain = GetParam();
  // Locked and of another product: a plain image is not checked at all.
  DeviceIdentity identity = IdentityWith(15, 0xFF);
  identity.bytes[2] = 0x99;
  EmulatedAdapter adapter(testbed, WithIdentity(identity));
  const std::string path = folder.Write("plain.img", DemoPlainImage());
  std::vector<std::string> arguments = With({"update"}, path);
  // The row's options go after --image and the path.
  arguments.insert(arguments.end(), plain.options.begin(), plain.options.end());
  CliLaunch launch{arguments};
  launch.terminalInput = plain.terminal;
  CliProcess cli(kCli, launch);
  bool typed = false;
  // The user types "y" once, when the output ends with the prompt; the typed flag stops a second
  // answer.
  const CliResult run = cli.Wait(&adapter, 60s, [&](CliProcess& process) {
    if (typed || !process.Out().ends_with("[y/N] ")) return;
    process.Type("y\n");
    typed = true;
  });
  EXPECT_EQ(run.status, plain.status) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0], "The image " + path +
                          " is plain: it has no header, and it is programmed without any check "
                          "against the adapter.");
  // starts_with is used because in the terminal row the line continues after the prompt.
  EXPECT_TRUE(lines[1].starts_with(plain.answerLine)) << lines[1];
  if (plain.status == 0) {
    // A plain image sends one write fewer than a signed one (587 writes, 588 reports against 588
    // and 589), and the flash ends up as the demo flash.
    EXPECT_EQ(rig::CommandSummary(adapter.Adapter().Received()),
              "query-device begin-programming write*587 query-checksum*2 reset");
    EXPECT_EQ(adapter.Adapter().Flash(), DemoFlash());
    EXPECT_TRUE(run.out.ends_with("Programming: 588/588 reports sent\nOK: Update Success!\n"))
        << run.out;
  } else {
    // A declined plain image sends nothing at all, not even query-device.
    EXPECT_TRUE(adapter.Adapter().Received().empty());
    EXPECT_EQ(run.err, "quillon-cli: the plain image was not programmed; nothing was changed\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Cli, PlainImageTest, testing::ValuesIn(kPlainCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct HexCase {
  const char* name;
  // Function pointers build the file text and the expected flash inside each test rather than when
  // the table is built.
  std::string (*hex)();
  std::array<std::uint8_t, kFlashSize> (*flash)();
};

const HexCase kHexCases[] = {
    {"fw.hex", ImageSizedHex, [] { return DemoFlashUpTo(744 * 16 + 20); }},
    // The whole flash as objcopy writes it for a 32-bit ELF file: its entry
    // point in a start-address record.
    {"FIRMWARE.IHX",
     [] {
       // A type-04 record with upper address 0 and a type-05 start address of 0x00000100, then the
       // whole flash in 32-byte records.
       return IntelHexRecord(0x04, 0, {0, 0}) + IntelHexRecord(0x05, 0, {0x00, 0x00, 0x01, 0x00}) +
              HexRecordsOf(DemoFlash(), kFlashSize, 32) + kIntelHexEnd;
     },
     DemoFlash},
};

class IntelHexImageTest : public ImageFileTest, public testing::WithParamInterface<HexCase> {};

TEST_P(IntelHexImageTest, IsProgrammedAsThePlainImageOfItsRecords) {
  const HexCase& hex = GetParam();
  const std::string path = folder.Write(hex.name, hex.hex());
  EmulatedAdapter adapter(testbed, {});
  // The plain image's question, answered no without a terminal.
  const CliResult declined = RunCli(kCli, {With({"update"}, path)}, &adapter);
  EXPECT_EQ(declined.status, 4) << declined.err;
  EXPECT_TRUE(declined.out.starts_with("The image " + path + kPlainLine + "\n")) << declined.out;
  EXPECT_TRUE(adapter.Adapter().Received().empty());

  // The same adapter is reused. The declined run sent nothing, so the summary below covers only
  // this run.
  const CliResult run = RunCli(kCli, {With({"update", "--yes"}, path)}, &adapter);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0], "The image " + path + kPlainLine);
  EXPECT_EQ(lines[1], "Program it? yes (--yes)");
  EXPECT_TRUE(run.out.ends_with("Programming: 588/588 reports sent\nOK: Update Success!\n"))
      << run.out;
  EXPECT_EQ(rig::CommandSummary(adapter.Adapter().Received()),
            "query-device begin-programming write*587 query-checksum*2 reset");
  EXPECT_EQ(adapter.Adapter().Flash(), hex.flash());
}

INSTANTIATE_TEST_SUITE_P(Cli, IntelHexImageTest, testing::ValuesIn(kHexCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           // gtest allows no dots in parameter names, so "fw.hex" becomes fw_hex
                           // and "FIRMWARE.IHX" becomes FIRMWARE_IHX.
                           std::ranges::replace(name, '.', '_');
                           return name;
                         });

TEST_F(ImageFileTest, InfoSaysAnIntelHexStartAddressWasIgnored) {
  // Four data bytes at 0x0100; each case puts its start-address record before or after them, or
  // leaves it out.
  const std::string data = IntelHexRecord(0x00, 0x0100, {1, 2, 3, 4});
  const struct {
    std::string name;
    std::string hex;
    std::string line;  // after "Image PATH: "
    std::string json;  // the image's fields
  } cases[] = {
      {"linear.hex", IntelHexRecord(0x05, 0, {0x00, 0x40, 0x10, 0x00}) + data + kIntelHexEnd,
       "start address 0x00401000 (record 05) ignored: a flash image has no entry point\n",
       R"({"kind":"plain","ignoredStartAddress":"0x00401000"})"},
      {"segment.hex", data + IntelHexRecord(0x03, 0, {0xF0, 0x00, 0xFF, 0xF0}) + kIntelHexEnd,
       "start address 0xF000:0xFFF0 (record 03) ignored: a flash image has no entry point\n",
       R"({"kind":"plain","ignoredStartAddress":"0xF000:0xFFF0"})"},
      {"none.hex", data + kIntelHexEnd, "", R"({"kind":"plain"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Write(c.name, c.hex);
    // With no adapter, info still exits 0 and ends with "No adapter present".
    const CliResult text = RunCli(kCli, {With({"info"}, path)}, nullptr);
    EXPECT_EQ(text.status, 0) << text.err;
    // The ignored-address line appears only when the file has a start-address record.
    EXPECT_EQ(text.out, "Image " + path + ": plain, without a header\n" +
                            (c.line.empty() ? "" : "Image " + path + ": " + c.line) +
                            "No adapter present\n");
    const CliResult json = RunCli(kCli, {With({"info", "--json"}, path)}, nullptr);
    EXPECT_EQ(json.status, 0) << json.err;
    // Only the prefix is compared, because the object continues with the adapter's fields.
    EXPECT_TRUE(json.out.starts_with(R"({"command":"info","imageFile":)" + JsonQuoted(path) +
                                     R"(,"images":[)" + c.json + "]"))
        << json.out;
  }
}

TEST_F(ImageFileTest, InfoShowsTheFilesHeaderInsteadOfTheBuiltInOne) {
  EmulatedAdapter adapter(testbed, {});
  SignedImageHeader header = DemoHeader();
  // Version 0x07 in the output shows that the file's header is printed, not the built-in one's.
  header.imageVersion = 0x07;
  const std::string signedPath = folder.Write("signed.img", DemoSignedImage(header));
  const std::string plainPath = folder.Write("plain.img", DemoPlainImage());
  const std::string identity =
      "Adapter in update mode at /dev/hidraw0: version 0x00, product code 0x44 0x10, "
      "match byte 0x5A, match block 5155494c4c4f4e31, kept bytes 112233, lock byte 0x00\n";

  const CliResult signedRun = RunCli(kCli, {With({"info"}, signedPath)}, &adapter);
  EXPECT_EQ(signedRun.status, 0) << signedRun.err;
  EXPECT_EQ(signedRun.out, "Image " + signedPath +
                               ": signed, version 0x07, base version 0x00, product code 0x44 "
                               "0x10\n" +
                               identity);
  const CliResult plainRun = RunCli(kCli, {With({"info", "--json"}, plainPath)}, &adapter);
  EXPECT_EQ(plainRun.status, 0) << plainRun.err;
  EXPECT_TRUE(plainRun.out.starts_with(R"({"command":"info","imageFile":)" + JsonQuoted(plainPath) +
                                       R"(,"images":[{"kind":"plain"}],"adapter":)"))
      << plainRun.out;
  // Each info run queries the adapter once, so two runs give query-device*2.
  EXPECT_EQ(rig::CommandSummary(adapter.Adapter().Received()), "query-device*2");
}

}  // namespace
}  // namespace quillon::test
