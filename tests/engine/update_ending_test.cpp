// Every way a run of the update command ends against the simulated
// adapter: what the user is shown, the resets sent, the outcome the window
// is told once after the last message, and the progress on the way; and
// the selection's choices beyond one image.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "tests/engine/engine_fixture.h"

namespace quillon {

// Readable failures: the names as this file writes them.
void PrintTo(const UpdateOutcome& outcome, std::ostream* os) {
  // Both tables are indexed by the enumerator's integer value, so their order must follow
  // UpdateResult and UpdateStep from zero; the code is printed in hex, and the stream is set back
  // to decimal before the count.
  static const char* const kResults[] = {"Success",      "ResetWarning",      "DeviceError",
                                         "VerifyFailed", "NoUpdateNeeded",    "DifferentProduct",
                                         "ImageRefused", "DowngradeDeclined", "NoAdapter"};
  static const char* const kSteps[] = {
      "None",         "QueryDevice",    "CheckImage", "BeginProgramming", "WriteLastByte",
      "WriteTrailer", "WriteKeptBytes", "WriteBody",  "Verify",           "Reset"};
  *os << '{' << kResults[static_cast<int>(outcome.result)] << ", "
      << kSteps[static_cast<int>(outcome.step)] << ", 0x" << std::hex << outcome.code << std::dec
      << ", " << outcome.failedChecksumQueries << " failed checksum queries}";
}

namespace test {
namespace {

using Result = UpdateResult;
using Step = UpdateStep;

// Report numbers of a signed update: 1 query-device, 2 begin-programming,
// 3 to 5 the trailer, 6 to 590 the body, 591 and 592 the checksum queries,
// 593 the reset. Answers: 1 identity, 2 and 3 checksums.
constexpr int kSigned = 589;  // programming reports of a signed image
// A plain image sends one programming report fewer; its third report is already the trailer write.
constexpr int kPlain = 588;

// One way a run can end: the setup the row changes and everything the run must show. Rows use
// designated initializers, which must name fields in declaration order, and every row sets shown,
// resets and outcome.
struct EndingRow {
  const char* name;
  bool plain = false;
  // False runs the command with no adapter published.
  bool published = true;
  // The defaults leave the identity and the image as the test builds them.
  std::function<void(DeviceIdentity&)> identity = [](DeviceIdentity&) {};
  std::function<void(FirmwareImage&)> image = [](FirmwareImage&) {};
  // Fault positions count reports and reads from one: failWriteAt = 593 is the reset, and
  // failReadAt = 1 is the identity's answer.
  sim::SimFaults faults{};
  std::vector<PromptAnswer> answers{};
  std::vector<Shown> shown;
  // Reset commands that reached the adapter.
  int resets;
  // Compared whole: the result, the step, the code and the number of failed checksum queries, in
  // the order the braced rows give them.
  UpdateOutcome outcome;
  // The last programming report told, of the total: {0, 0} when none went out.
  std::pair<int, int> lastProgress{0, 0};
};

// Names the row in failure output instead of dumping its fields, which include std::function
// members.
void PrintTo(const EndingRow& row, std::ostream* os) { *os << row.name; }

// The demo image with its header changed.
std::function<void(FirmwareImage&)> WithHeader(std::function<void(SignedImageHeader&)> change) {
  // Rebuilds a signed demo image from the changed header, which replaces whatever image the row
  // started with, plain or signed.
  return [change](FirmwareImage& image) {
    SignedImageHeader header = DemoHeader();
    change(header);
    image = DemoSignedImage(header);
  };
}

// The demo image (version 0x01) for an adapter that runs `version`.
std::function<void(FirmwareImage&)> BasedOn(std::uint8_t version) {
  // With the default identity the device runs 0x00, so BasedOn(0x05) makes an image the device
  // does not need.
  return WithHeader([version](SignedImageHeader& header) { header.baseVersion = version; });
}

// Messages are compared whole, as text, title and style, so each text here must match what the
// engine shows byte for byte, newlines included.
Shown Error(std::string text) { return {std::move(text), "ERROR", PromptStyle::Error}; }
Shown Info(std::string text) { return {std::move(text), "INFO", PromptStyle::Information}; }

// ProductCodeAndBaseVersionDiffer gets this message and not the no-update one, so the product code
// is tested before the base version.
const std::string kDifferentProduct =
    "It's a different product, the firmware is not matched,\nCant update it!";
// Asked when the device runs 0x02 and the image, version 0x01, is based on 0x02; answering No ends
// with two resets and no programming, and Yes programs the image.
const Shown kDowngradeQuestion{
    "Are you want to have a downgrade,\nfrom ver[0x02] down to ver[0x01]?\n", "UPDATE",
    PromptStyle::Question};

class EndingTest : public EngineTest, public testing::WithParamInterface<EndingRow> {};

TEST_P(EndingTest, ShowsItsMessagesSendsItsResetsAndTellsItsOutcome) {
  // Builds the identity and the image from the defaults plus the row's changes, runs the command
  // once and checks every outward sign of how it ended.
  const EndingRow& row = GetParam();
  DeviceIdentity identity = sim::DefaultIdentity();
  row.identity(identity);
  FirmwareImage image = row.plain ? DemoPlainImage() : DemoSignedImage();
  row.image(image);
  Start({image}, identity);
  // Unpublishing after Start leaves the simulated adapter in place for the checks below, while the
  // engine finds no handle.
  if (!row.published) state.device.Publish(nullptr);
  adapter->SetFaults(row.faults);
  // One answer for each question the run asks; only the downgrade rows ask one.
  window.answers.assign(row.answers.begin(), row.answers.end());

  command->OnUpdateFirmware();

  EXPECT_EQ(window.shown, row.shown);
  EXPECT_EQ(adapter->ResetCount(), row.resets);
  // The adapter's count and the window's count must agree, so a reset whose write failed reaches
  // neither: ResetFailsAfterAMatchingChecksum expects 0.
  EXPECT_EQ(window.resetsSent, row.resets);
  // A reset that went out disables the button; the cursor ends clear.
  EXPECT_EQ(window.button, row.resets > 0 ? 0 : -1);
  ASSERT_FALSE(window.events.empty());
  // Busy comes first and clear comes last whatever the ending, including the run with no adapter.
  EXPECT_EQ(window.events.front(), "busy");
  EXPECT_EQ(window.events.back(), "clear");

  // One outcome per run, and it comes after every message: shownAtEnd must equal the full message
  // count.
  ASSERT_EQ(window.outcomes.size(), 1u);
  EXPECT_EQ(window.outcomes[0], row.outcome);
  EXPECT_EQ(window.shownAtEnd, window.shown.size());
  // The BeginProgramming row expects {0, 0}, so a begin-programming report that fails is not
  // counted.
  const std::pair<int, int> last =
      window.progress.empty() ? std::pair{0, 0} : window.progress.back();
  EXPECT_EQ(last, row.lastProgress);
  // One report at a time, in order, each against the same total.
  for (std::size_t i = 0; i < window.progress.size(); ++i) {
    // Each entry counts one more report; for a signed image, report r of the run gives progress r
    // - 1, as query-device is not counted, so a fault at report 6 leaves the last entry at 4.
    EXPECT_EQ(window.progress[i].first, static_cast<int>(i) + 1);
    EXPECT_EQ(window.progress[i].second, row.lastProgress.second);
  }
}

// Shown both when no adapter is published and when query-device goes unanswered; the code is the
// same, and the outcome's result tells the two apart.
const Shown kTryAgain10 = Error("Error code:0x80000010, please try again.");
// Shown once for each checksum query that gets no answer: FirstChecksumQueryUnanswered fails the
// first read after the identity and still succeeds on the second query, counting 1, while
// NoChecksumAnswer fails the first query's write and the next read, counting 2 before Update Fail.
const Shown kChecksumUnanswered = Error("Error code:0x80000016.");

// The generator names each instance after row.name, so names must be unique and use only letters,
// digits and underscores. Rows that end at the image checks expect two resets, rows that program
// or fail while talking to the device expect one, and rows whose reset cannot reach the adapter
// expect none.
INSTANTIATE_TEST_SUITE_P(
    EveryEnd, EndingTest,
    testing::Values(EndingRow{.name = "SignedImageProgrammed",
                              .shown = {kSuccess},
                              .resets = 1,
                              .outcome = {Result::kSuccess},
                              .lastProgress = {kSigned, kSigned}},
                    EndingRow{.name = "PlainImageProgrammed",
                              .plain = true,
                              .shown = {kSuccess},
                              .resets = 1,
                              .outcome = {Result::kSuccess},
                              .lastProgress = {kPlain, kPlain}},
                    EndingRow{.name = "ResetFailsAfterAMatchingChecksum",
                              .faults = {.failWriteAt = 593},
                              .shown = {{"Update Success, but reset the update device fail!\n"
                                         "Please press 'reset' key.",
                                         "WARNING", PromptStyle::Warning}},
                              .resets = 0,
                              .outcome = {Result::kResetWarning, Step::kReset},
                              .lastProgress = {kSigned, kSigned}},
                    EndingRow{.name = "NoAdapterPublished",
                              .published = false,
                              .shown = {kTryAgain10},
                              .resets = 0,
                              .outcome = {Result::kNoAdapter, Step::kQueryDevice, 0x80000010}},
                    EndingRow{.name = "QueryDeviceUnanswered",
                              .faults = {.failReadAt = 1},
                              .shown = {kTryAgain10},
                              .resets = 1,
                              .outcome = {Result::kDeviceError, Step::kQueryDevice, 0x80000010}},
                    EndingRow{.name = "Locked",
                              .identity = [](DeviceIdentity& id) { id.bytes[15] = 0xFF; },
                              .shown = {Error("Error code:0x70000010, Cant update it!")},
                              .resets = 2,
                              .outcome = {Result::kImageRefused, Step::kCheckImage, 0x70000010}},
                    EndingRow{.name = "LockedAndMatchByteDiffers",
                              .identity =
                                  [](DeviceIdentity& id) {
                                    // A locked device whose match byte also differs still gets
                                    // 0x70000010, so the lock is tested before the match byte.
                                    id.bytes[15] = 0xFF;
                                    // Flipping only the lowest bit makes the byte differ whatever
                                    // its default value.
                                    id.bytes[0] ^= 0x01;
                                  },
                              .shown = {Error("Error code:0x70000010, Cant update it!")},
                              .resets = 2,
                              .outcome = {Result::kImageRefused, Step::kCheckImage, 0x70000010}},
                    EndingRow{.name = "MatchByteDiffers",
                              .identity = [](DeviceIdentity& id) { id.bytes[0] ^= 0x01; },
                              .shown = {Error("Error code:0x70000012, Cant update it!")},
                              .resets = 2,
                              .outcome = {Result::kImageRefused, Step::kCheckImage, 0x70000012}},
                    EndingRow{.name = "MatchBlockDiffers",
                              .identity = [](DeviceIdentity& id) { id.bytes[11] = '2'; },
                              .shown = {Error("Error code:0x70000012, Cant update it!")},
                              .resets = 2,
                              .outcome = {Result::kImageRefused, Step::kCheckImage, 0x70000012}},
                    EndingRow{.name = "ProductCodeDiffers",
                              .identity = [](DeviceIdentity& id) { id.bytes[3] = 0x11; },
                              .shown = {Error(kDifferentProduct)},
                              .resets = 2,
                              .outcome = {Result::kDifferentProduct, Step::kCheckImage}},
                    EndingRow{.name = "ProductCodeAndBaseVersionDiffer",
                              .identity = [](DeviceIdentity& id) { id.bytes[2] = 0x45; },
                              .image = BasedOn(0x07),
                              .shown = {Error(kDifferentProduct)},
                              .resets = 2,
                              .outcome = {Result::kDifferentProduct, Step::kCheckImage}},
                    EndingRow{.name = "BaseVersionDiffersFromDeviceVersion",
                              .image = BasedOn(0x05),
                              .shown = {Info("This usb device firmware version is:[0x00].\n"
                                             "Dont need to update it.")},
                              .resets = 2,
                              .outcome = {Result::kNoUpdateNeeded}},
                    EndingRow{.name = "DeviceVersionEqualsImageVersion",
                              .identity = [](DeviceIdentity& id) { id.bytes[1] = 0x01; },
                              .image = BasedOn(0x01),
                              .shown = {Info("This usb device firmware version is:[0x01].\n"
                                             "Dont need to update it.")},
                              .resets = 2,
                              .outcome = {Result::kNoUpdateNeeded}},
                    EndingRow{.name = "DowngradeDeclined",
                              .identity = [](DeviceIdentity& id) { id.bytes[1] = 0x02; },
                              .image = BasedOn(0x02),
                              .answers = {PromptAnswer::No},
                              .shown = {kDowngradeQuestion},
                              .resets = 2,
                              .outcome = {Result::kDowngradeDeclined}},
                    EndingRow{.name = "DowngradeAccepted",
                              .identity = [](DeviceIdentity& id) { id.bytes[1] = 0x02; },
                              .image = BasedOn(0x02),
                              .answers = {PromptAnswer::Yes},
                              .shown = {kDowngradeQuestion, kSuccess},
                              .resets = 1,
                              .outcome = {Result::kSuccess},
                              .lastProgress = {kSigned, kSigned}},
                    EndingRow{
                        .name = "BeginProgramming",
                        .faults = {.failWriteAt = 2},
                        .shown = {Error("Error code:0x80000011, please try again.")},
                        .resets = 1,
                        .outcome = {Result::kDeviceError, Step::kBeginProgramming, 0x80000011}},
                    EndingRow{.name = "LastByte",
                              .faults = {.failWriteAt = 3},
                              .shown = {Error("Error code:0x80000012.")},
                              .resets = 1,
                              .outcome = {Result::kDeviceError, Step::kWriteLastByte, 0x80000012},
                              .lastProgress = {1, kSigned}},
                    EndingRow{.name = "Trailer",
                              .faults = {.failWriteAt = 4},
                              .shown = {Error("Error code:0x80000013.")},
                              .resets = 1,
                              .outcome = {Result::kDeviceError, Step::kWriteTrailer, 0x80000013},
                              .lastProgress = {2, kSigned}},
                    EndingRow{.name = "TrailerOfPlainImage",
                              .plain = true,
                              .faults = {.failWriteAt = 3},
                              .shown = {Error("Error code:0x80000013.")},
                              .resets = 1,
                              .outcome = {Result::kDeviceError, Step::kWriteTrailer, 0x80000013},
                              .lastProgress = {1, kPlain}},
                    EndingRow{.name = "KeptBytes",
                              .faults = {.failWriteAt = 5},
                              .shown = {Error("Error code:0x80000014.")},
                              .resets = 1,
                              .outcome = {Result::kDeviceError, Step::kWriteKeptBytes, 0x80000014},
                              .lastProgress = {3, kSigned}},
                    EndingRow{.name = "FirstBodyWrite",
                              .faults = {.failWriteAt = 6},
                              .shown = {Error("Error code:0x80000015.")},
                              .resets = 1,
                              .outcome = {Result::kDeviceError, Step::kWriteBody, 0x80000015},
                              .lastProgress = {4, kSigned}},
                    EndingRow{.name = "LastBodyWrite",
                              .faults = {.failWriteAt = 590},
                              .shown = {Error("Error code:0x80000015.")},
                              .resets = 1,
                              .outcome = {Result::kDeviceError, Step::kWriteBody, 0x80000015},
                              .lastProgress = {kSigned - 1, kSigned}},
                    EndingRow{.name = "PulledOutAtReport300",
                              .faults = {.vanishAtReport = 300},
                              .shown = {Error("Error code:0x80000015.")},
                              .resets = 0,
                              .outcome = {Result::kDeviceError, Step::kWriteBody, 0x80000015},
                              .lastProgress = {298, kSigned}},
                    EndingRow{.name = "FirstChecksumQueryUnanswered",
                              .faults = {.failReadAt = 2},
                              .shown = {kChecksumUnanswered, kSuccess},
                              .resets = 1,
                              .outcome = {Result::kSuccess, Step::kNone, 0, 1},
                              .lastProgress = {kSigned, kSigned}},
                    EndingRow{.name = "NoChecksumAnswer",
                              .faults = {.failWriteAt = 591, .failReadAt = 2},
                              .shown = {kChecksumUnanswered, kChecksumUnanswered,
                                        Error("Update Fail!\nPlease try again.")},
                              .resets = 1,
                              .outcome = {Result::kVerifyFailed, Step::kVerify, 0, 2},
                              .lastProgress = {kSigned, kSigned}},
                    EndingRow{.name = "ChecksumDiffers",
                              // The image checksum no longer matches the image's content.
                              .image = [](FirmwareImage& image) { image[12] ^= 0x01; },
                              .shown = {Error("Update Fail!\nPlease try again.")},
                              .resets = 1,
                              .outcome = {Result::kVerifyFailed, Step::kVerify},
                              .lastProgress = {kSigned, kSigned}}),
    [](const testing::TestParamInfo<EndingRow>& info) { return std::string(info.param.name); });

// A first run whose first checksum answer fails still succeeds with one failed query; the clean
// second run reports zero, so the count is not carried from one run to the next.
TEST_F(EngineTest, EachRunTellsItsOwnOutcome) {
  Start();
  adapter->SetFaults({.failReadAt = 2});
  command->OnUpdateFirmware();
  adapter->SetFaults({});
  // Cleared so that the front entry is the second run's, which must start again at 1.
  window.progress.clear();
  command->OnUpdateFirmware();
  EXPECT_EQ(window.outcomes, (std::vector<UpdateOutcome>{{Result::kSuccess, Step::kNone, 0, 1},
                                                         {Result::kSuccess}}));
  ASSERT_FALSE(window.progress.empty());
  EXPECT_EQ(window.progress.front(), std::make_pair(1, kSigned));
}

TEST_F(EngineTest, WithNoAdapterPublishedTheQueryFailsAndTheButtonIsLeftAlone) {
  Start();
  state.device.Publish(nullptr);
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, (std::vector<Shown>{kTryAgain10}));
  // No reset goes out without an adapter, so the button is never disabled and nothing reaches the
  // adapter; the only prompt is the error.
  EXPECT_EQ(window.button, -1);
  EXPECT_TRUE(adapter->Received().empty());
  EXPECT_EQ(window.events, (std::vector<std::string>{"busy", "prompt", "clear"}));
}

TEST_F(EngineTest, APlainImageIsUsedWithoutAnyTest) {
  DeviceIdentity identity;
  identity.bytes.fill(0x99);
  // Byte 15 at 0xFF refuses signed images as locked, as in the Locked row, and 0x99 matches no
  // product; a plain image is programmed anyway, and the flash equals the demo flash.
  identity.bytes[15] = 0xFF;
  Start({DemoPlainImage()}, identity);
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, std::vector<Shown>{kSuccess});
  const auto flash = DemoFlash();
  EXPECT_EQ(adapter->Flash(), flash);
}

TEST_F(EngineTest, ATableWhoseEveryImageDeclinesForThisProductNeedsNoUpdate) {
  SignedImageHeader otherProduct = DemoHeader();
  otherProduct.productCode = {0x01, 0x02};
  SignedImageHeader sameVersion = DemoHeader();
  sameVersion.imageVersion = sim::DefaultIdentity().Version();
  // When no image applies, the message follows the last image's reason: here it is the same
  // version, so no update is needed, while the next test reverses the order and gets the product
  // message.
  Start({DemoSignedImage(otherProduct), DemoSignedImage(sameVersion)});
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, (std::vector<Shown>{Info("This usb device firmware version is:[0x00].\n"
                                                   "Dont need to update it.")}));
  EXPECT_FALSE(Programmed());
}

TEST_F(EngineTest, ATableWhoseLastImageIsForAnotherProductSaysSo) {
  SignedImageHeader sameVersion = DemoHeader();
  sameVersion.imageVersion = sim::DefaultIdentity().Version();
  SignedImageHeader otherProduct = DemoHeader();
  otherProduct.productCode = {0x01, 0x02};
  Start({DemoSignedImage(sameVersion), DemoSignedImage(otherProduct)});
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, std::vector<Shown>{Error(kDifferentProduct)});
  EXPECT_FALSE(Programmed());
}

TEST_F(EngineTest, TheFirstImageThatAppliesIsProgrammed) {
  SignedImageHeader otherProduct = DemoHeader();
  otherProduct.productCode = {0x01, 0x02};
  Start({DemoSignedImage(otherProduct), DemoSignedImage(), DemoPlainImage()});
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, std::vector<Shown>{kSuccess});
  // The second image, the signed one, is programmed: the plain image after it is never reached,
  // and the adapter's checksum matches the expected one.
  EXPECT_EQ(state.plainImage, 0);
  EXPECT_EQ(adapter->Checksum(), state.expectedChecksum);
}

TEST_F(EngineTest, AnEmptyTableHasNoImageForThisProduct) {
  Start({});
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, std::vector<Shown>{Error(kDifferentProduct)});
  // An empty table ends like a product mismatch, with the same two resets as the rows that refuse
  // an image.
  EXPECT_EQ(adapter->ResetCount(), 2);
}

}  // namespace
}  // namespace test
}  // namespace quillon
