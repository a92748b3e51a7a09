// How a run ended and how far its programming came, as the engine tells
// its window, for every way a run ends against the simulated adapter.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "tests/engine/engine_fixture.h"

namespace quillon {

// Readable failures: the names as this file writes them.
void PrintTo(const UpdateOutcome& outcome, std::ostream* os) {
  // The names are looked up by the enum's integer value, so each array must list its names in the
  // enumerators' order.
  static const char* const kResults[] = {"Success",      "ResetWarning",      "DeviceError",
                                         "VerifyFailed", "NoUpdateNeeded",    "DifferentProduct",
                                         "ImageRefused", "DowngradeDeclined", "NoAdapter"};
  // Step names are indexed the same way, by UpdateStep's value.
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
// This is one programming report fewer than a signed image. A plain image's trailer already goes
// out as report 3, where a signed image writes its last byte. The adapter then receives 1 + 588 +
// 2 + 1 reports.
constexpr int kPlain = 588;

// One way a run can end. Each row gives how the identity and the image differ from the defaults,
// the adapter's faults, the prompt answers and the outcome the window must be told.
struct ValueRow {
  const char* name;
  bool plain = false;
  // False publishes null after Start, so the command finds no adapter.
  bool published = true;
  // The default lambdas leave the identity and the image as the defaults.
  std::function<void(DeviceIdentity&)> identity = [](DeviceIdentity&) {};
  std::function<void(FirmwareImage&)> image = [](FirmwareImage&) {};
  sim::SimFaults faults{};
  std::vector<PromptAnswer> answers{};
  // The outcome is compared whole, so the step, code and failed checksum query count must match as
  // well as the result.
  UpdateOutcome outcome;
  // The last programming report told, of the total: {0, 0} when none went out.
  std::pair<int, int> lastProgress{0, 0};
};

// The demo image (version 0x01) for an adapter that runs `version`.
void BasedOn(FirmwareImage& image, std::uint8_t version) {
  // Only the base version changes; the image is rebuilt from the changed header instead of
  // patching stored bytes.
  SignedImageHeader header = DemoHeader();
  header.baseVersion = version;
  image = DemoSignedImage(header);
}

void PrintTo(const ValueRow& row, std::ostream* os) { *os << row.name; }

class OutcomeValueTest : public EngineTest, public testing::WithParamInterface<ValueRow> {};

TEST_P(OutcomeValueTest, IsToldOnceAfterTheLastMessageWithTheProgressOnTheWay) {
  const ValueRow& row = GetParam();
  // Start receives the changed identity and image, so the adapter and the image table see them
  // from the start of the run.
  DeviceIdentity identity = sim::DefaultIdentity();
  row.identity(identity);
  FirmwareImage image = row.plain ? DemoPlainImage() : DemoSignedImage();
  row.image(image);
  Start({image}, identity);
  // Start always publishes a handle, so it is replaced by null afterwards.
  if (!row.published) state.device.Publish(nullptr);
  adapter->SetFaults(row.faults);
  // Copied into the window so that the prompts, in order, take these answers.
  window.answers.assign(row.answers.begin(), row.answers.end());

  // Everything checked below was recorded by the fake window during this call.
  command->OnUpdateFirmware();

  // Exactly one outcome per run, whether the run succeeds, fails or stops early.
  ASSERT_EQ(window.outcomes.size(), 1u);
  EXPECT_EQ(window.outcomes[0], row.outcome);
  // shownAtEnd must equal the final number of shown messages, so no message may follow the
  // outcome.
  EXPECT_EQ(window.shownAtEnd, window.shown.size());
  // A run with no programming report through tells no progress, which counts as {0, 0}.
  const std::pair<int, int> last =
      window.progress.empty() ? std::pair{0, 0} : window.progress.back();
  EXPECT_EQ(last, row.lastProgress);
  // One report at a time, in order, each against the same total.
  for (std::size_t i = 0; i < window.progress.size(); ++i) {
    // Entry i is told once programming report i + 2 has gone through. In LastBodyWrite, reports 2
    // to 589 succeed, giving 588 entries that end at {588, 589}.
    EXPECT_EQ(window.progress[i].first, static_cast<int>(i) + 1);
    EXPECT_EQ(window.progress[i].second, row.lastProgress.second);
  }
}

// A write failing at report n during programming leaves n - 2 progress entries, so failWriteAt 3
// gives {1, 589}. failReadAt counts reads: read 1 is the identity, and reads 2 and 3 are the
// checksum answers. Once write 591 fails, read 2 belongs to the second query, so NoChecksumAnswer
// loses both answers and records 2 failed queries, while a single lost answer still succeeds.
// Flipping image[12] alters the stored checksum, so verification fails.
INSTANTIATE_TEST_SUITE_P(
    EveryEnd, OutcomeValueTest,
    testing::Values(ValueRow{.name = "SignedImageProgrammed",
                             .outcome = {Result::kSuccess},
                             .lastProgress = {kSigned, kSigned}},
                    ValueRow{.name = "PlainImageProgrammed",
                             .plain = true,
                             .outcome = {Result::kSuccess},
                             .lastProgress = {kPlain, kPlain}},
                    ValueRow{.name = "ResetFailsAfterAMatchingChecksum",
                             .faults = {.failWriteAt = 593},
                             .outcome = {Result::kResetWarning, Step::kReset},
                             .lastProgress = {kSigned, kSigned}},
                    ValueRow{.name = "NoAdapterPublished",
                             .published = false,
                             .outcome = {Result::kNoAdapter, Step::kQueryDevice, 0x80000010}},
                    ValueRow{.name = "QueryDeviceUnanswered",
                             .faults = {.failReadAt = 1},
                             .outcome = {Result::kDeviceError, Step::kQueryDevice, 0x80000010}},
                    ValueRow{.name = "Locked",
                             .identity = [](DeviceIdentity& id) { id.bytes[15] = 0xFF; },
                             .outcome = {Result::kImageRefused, Step::kCheckImage, 0x70000010}},
                    ValueRow{.name = "NotItsFirmware",
                             .identity = [](DeviceIdentity& id) { id.bytes[11] = '2'; },
                             .outcome = {Result::kImageRefused, Step::kCheckImage, 0x70000012}},
                    ValueRow{.name = "DifferentProduct",
                             .identity = [](DeviceIdentity& id) { id.bytes[3] = 0x11; },
                             .outcome = {Result::kDifferentProduct, Step::kCheckImage}},
                    ValueRow{.name = "SameVersion",
                             .identity = [](DeviceIdentity& id) { id.bytes[1] = 0x01; },
                             .image = [](FirmwareImage& image) { BasedOn(image, 0x01); },
                             .outcome = {Result::kNoUpdateNeeded}},
                    ValueRow{.name = "DowngradeDeclined",
                             .identity = [](DeviceIdentity& id) { id.bytes[1] = 0x02; },
                             .image = [](FirmwareImage& image) { BasedOn(image, 0x02); },
                             .answers = {PromptAnswer::No},
                             .outcome = {Result::kDowngradeDeclined}},
                    ValueRow{.name = "DowngradeAccepted",
                             .identity = [](DeviceIdentity& id) { id.bytes[1] = 0x02; },
                             .image = [](FirmwareImage& image) { BasedOn(image, 0x02); },
                             .answers = {PromptAnswer::Yes},
                             .outcome = {Result::kSuccess},
                             .lastProgress = {kSigned, kSigned}},
                    ValueRow{
                        .name = "BeginProgramming",
                        .faults = {.failWriteAt = 2},
                        .outcome = {Result::kDeviceError, Step::kBeginProgramming, 0x80000011}},
                    ValueRow{.name = "LastByte",
                             .faults = {.failWriteAt = 3},
                             .outcome = {Result::kDeviceError, Step::kWriteLastByte, 0x80000012},
                             .lastProgress = {1, kSigned}},
                    ValueRow{.name = "Trailer",
                             .faults = {.failWriteAt = 4},
                             .outcome = {Result::kDeviceError, Step::kWriteTrailer, 0x80000013},
                             .lastProgress = {2, kSigned}},
                    ValueRow{.name = "TrailerOfPlainImage",
                             .plain = true,
                             .faults = {.failWriteAt = 3},
                             .outcome = {Result::kDeviceError, Step::kWriteTrailer, 0x80000013},
                             .lastProgress = {1, kPlain}},
                    ValueRow{.name = "KeptBytes",
                             .faults = {.failWriteAt = 5},
                             .outcome = {Result::kDeviceError, Step::kWriteKeptBytes, 0x80000014},
                             .lastProgress = {3, kSigned}},
                    ValueRow{.name = "FirstBodyWrite",
                             .faults = {.failWriteAt = 6},
                             .outcome = {Result::kDeviceError, Step::kWriteBody, 0x80000015},
                             .lastProgress = {4, kSigned}},
                    ValueRow{.name = "LastBodyWrite",
                             .faults = {.failWriteAt = 590},
                             .outcome = {Result::kDeviceError, Step::kWriteBody, 0x80000015},
                             .lastProgress = {kSigned - 1, kSigned}},
                    ValueRow{.name = "PulledOutAtReport300",
                             .faults = {.vanishAtReport = 300},
                             .outcome = {Result::kDeviceError, Step::kWriteBody, 0x80000015},
                             .lastProgress = {298, kSigned}},
                    ValueRow{.name = "FirstChecksumQueryUnanswered",
                             .faults = {.failReadAt = 2},
                             .outcome = {Result::kSuccess, Step::kNone, 0, 1},
                             .lastProgress = {kSigned, kSigned}},
                    ValueRow{.name = "NoChecksumAnswer",
                             .faults = {.failWriteAt = 591, .failReadAt = 2},
                             .outcome = {Result::kVerifyFailed, Step::kVerify, 0, 2},
                             .lastProgress = {kSigned, kSigned}},
                    ValueRow{.name = "ChecksumDiffers",
                             // The image checksum no longer matches the image's content.
                             .image = [](FirmwareImage& image) { image[12] ^= 0x01; },
                             .outcome = {Result::kVerifyFailed, Step::kVerify},
                             .lastProgress = {kSigned, kSigned}}),
    [](const testing::TestParamInfo<ValueRow>& info) { return std::string(info.param.name); });

// Two runs on one command: the first loses its first checksum answer and the second runs clean.
TEST_F(EngineTest, EachRunTellsItsOwnOutcome) {
  Start();
  adapter->SetFaults({.failReadAt = 2});
  command->OnUpdateFirmware();
  adapter->SetFaults({});
  window.progress.clear();
  command->OnUpdateFirmware();
  // The second outcome records no failed checksum queries, so the count starts over for each run
  // instead of adding up.
  EXPECT_EQ(window.outcomes, (std::vector<UpdateOutcome>{{Result::kSuccess, Step::kNone, 0, 1},
                                                         {Result::kSuccess}}));
  ASSERT_FALSE(window.progress.empty());
  // Progress was cleared between the runs, so a first entry of 1 shows that the count restarts
  // with each run.
  EXPECT_EQ(window.progress.front(), std::make_pair(1, kSigned));
}

}  // namespace
}  // namespace test
}  // namespace quillon
