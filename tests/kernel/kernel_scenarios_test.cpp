// quillon-cli through Debian's kernel: usbcore, usbhid, hidraw and usbfs
// in a VM, the adapter a GadgetFS device on the dummy UDC. Each suite
// checks the results of one VM run (see run_group.sh).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "engine/firmware_image.h"
#include "sim/model/sim_adapter.h"
#include "tests/support/expected_update_trace.h"
#include "tests/kernel/scenario_result.h"

namespace quillon::kernel {
namespace {

constexpr std::string_view kFullUpdate =
    "query-device begin-programming write*588 query-checksum*2 reset";

// GET_DESCRIPTOR(STRING 0x22) in US English, wLength 16, 64 and 200.
const std::vector<std::string> kNormalModeRequest{"80 06 0322 0409 0010", "80 06 0322 0409 0040",
                                                  "80 06 0322 0409 00c8"};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string Commands(const ScenarioResult& result) {
  return result.adapter ? rig::CommandSummary(result.adapter->reports) : "(no record)";
}

// The adapter holds exactly the reports and the flash of one update with
// the built-in image, byte for byte.
void ExpectTheWholeUpdate(const ScenarioResult& result) {
  ASSERT_TRUE(result.adapter) << "no adapter record";
  const FirmwareImage& image = BuiltInImages()[0];
  const auto expected = rig::ExpectedSignedUpdateTrace(image, sim::DefaultIdentity());
  const auto& received = result.adapter->reports;
  ASSERT_EQ(rig::CommandSummary(received), kFullUpdate);
  for (std::size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(received[i], expected[i]) << "report " << i + 1;
  EXPECT_EQ(result.adapter->flash, rig::ExpectedFlash(image, sim::DefaultIdentity()));
}

// An update that succeeded, each from a fresh plug-in, through whatever
// node the kernel gave the update-mode adapter.
class KernelUpdates : public testing::TestWithParam<const char*> {};

TEST_P(KernelUpdates, TheWholeUpdateArrivesByteForByteAndIsReported) {
  const ScenarioResult result = CheckedScenario(GetParam());
  EXPECT_EQ(result.status, 0) << result.err;
  ExpectTheWholeUpdate(result);
  const std::string node = HidrawNodeInLog(result.kernelLog, "1A34:F516");
  ASSERT_NE(node, "") << result.kernelLog;
  if (result.out.starts_with("{")) {
    EXPECT_EQ(result.out,
              R"({"command":"update","outcome":"success","status":0,"adapter":")" + node +
                  R"(","normalModeRequest":false,"reportsSent":589,"reportsToSend":589,)"
                  R"("messages":[{"caption":"OK","text":"Update Success!"}],)"
                  R"("diagnostics":["update outcome: OK: Update Success!"]})"
                  "\n");
  } else {
    EXPECT_TRUE(Contains(result.out, "\nFound the adapter in update mode at " + node + ".\n"))
        << result.out;
    EXPECT_TRUE(result.out.ends_with("\nOK: Update Success!\n")) << result.out;
  }
}

INSTANTIATE_TEST_SUITE_P(UpdatesVm, KernelUpdates,
                         testing::Values("update", "json", "normal_mode", "unasked_report",
                                         "full_queue", "slow_poll_unasked",
                                         "replugged_while_held"));
INSTANTIATE_TEST_SUITE_P(UdevVm, KernelUpdates, testing::Values("udev_update_from_normal_mode"));

TEST(UpdatesVm, AnUpdateSaysWhatItDoesAndSendsNoStringRequest) {
  const ScenarioResult result = CheckedScenario("update");
  // Not a terminal: plain progress lines, the first report, every tenth of
  // the way and the last, then the message with its caption.
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 14u) << result.out;
  EXPECT_EQ(lines[0], "Looking for the adapter (up to 30 s)...");
  EXPECT_EQ(lines[1], "Found the adapter in update mode at /dev/hidraw0.");
  EXPECT_EQ(lines[2], "Programming: 1/589 reports sent");
  EXPECT_EQ(lines[3], "Programming: 59/589 reports sent");
  EXPECT_EQ(lines[12], "Programming: 589/589 reports sent");
  EXPECT_EQ(lines[13], "OK: Update Success!");
  EXPECT_EQ(result.err, "quillon-cli: update outcome: OK: Update Success!\n");

  EXPECT_EQ(StringRequests(result.deviceSetups), std::vector<std::string>{});
  EXPECT_EQ(StringRequests(result.hostSetups), std::vector<std::string>{});
  // The adapter's endpoint 0 saw what usbmon saw the host send it, from
  // the configuration on, but for what GadgetFS answers in the kernel (the
  // device's address and descriptors): a loaded VM may stop the adapter
  // only once the host has begun to enumerate it again after its restart.
  ASSERT_FALSE(result.deviceSetups.empty());
  std::vector<std::string> passedOn;
  std::ranges::copy_if(result.hostSetups, std::back_inserter(passedOn), [](const std::string& s) {
    return !s.starts_with("00 05 ") && !s.starts_with("80 06 01") && !s.starts_with("80 06 02");
  });
  const auto configured = std::find(passedOn.begin(), passedOn.end(), result.deviceSetups.front());
  EXPECT_EQ(std::vector<std::string>(configured, passedOn.end()), result.deviceSetups);
}

TEST(UpdatesVm, ANormalModeAdapterGetsExactlyTheThreeRequestsThenIsUpdatedWhereItCameBack) {
  const ScenarioResult result = CheckedScenario("normal_mode");
  EXPECT_EQ(StringRequests(result.deviceSetups), kNormalModeRequest);
  EXPECT_EQ(StringRequests(result.hostSetups), kNormalModeRequest);
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_GE(lines.size(), 3u) << result.out;
  EXPECT_EQ(lines[1], "The adapter is in normal mode: asked it to restart in update mode.");
  // The kernel gives the update-mode adapter hidraw0 again, or hidraw1 if
  // the tool still held the normal-mode node: the tool names the one the
  // kernel made either way.
  const std::string node = HidrawNodeInLog(result.kernelLog, "1A34:F516");
  EXPECT_TRUE(node == "/dev/hidraw0" || node == "/dev/hidraw1") << node;
  EXPECT_EQ(lines[2], "Found the adapter in update mode at " + node + ".");
}

TEST(UpdatesVm, AnAdapterPluggedInAgainWhileItsOldNodeIsHeldGetsTheNextNumber) {
  const ScenarioResult result = CheckedScenario("replugged_while_held");
  EXPECT_EQ(HidrawNodeInLog(result.kernelLog, "1A34:F516"), "/dev/hidraw1");
  EXPECT_TRUE(Contains(result.out, "\nFound the adapter in update mode at /dev/hidraw1.\n"))
      << result.out;
}

struct FailureCase {
  const char* scenario;
  int status;
  std::string lastLine;
  std::string commands;
  std::string diagnostic = {};  // a line --verbose prints, where it matters
  long atLeastMs = 0;           // the time the user waits for the outcome
};

// The name of the test: the scenario's.
std::string Named(const testing::TestParamInfo<FailureCase>& info) { return info.param.scenario; }

const FailureCase kFailureCases[] = {
    {"never_answers", 1, "ERROR: Error code:0x80000010, please try again.", "query-device reset",
     "report 1 (query-device): read of the answer failed: poll /dev/hidraw0: no answer within "
     "3000 ms",
     3000},
    // usbhid waits 5 s for a report to be taken, longer than the tool's own
    // 3 s for an answer: the diagnostic says whose limit ran out.
    {"stops_taking_reports", 1, "ERROR: Error code:0x80000015.",
     "query-device begin-programming write*97",
     "report 100 (write): write failed: write /dev/hidraw0: the kernel's own time limit ran out "
     "(Connection timed out)",
     5000},
    {"input_of_12", 1, "ERROR: Error code:0x80000010, please try again.", "query-device reset",
     "report 1 (query-device): read of the answer failed: read /dev/hidraw0: 12 bytes moved, not "
     "64 (one whole report)"},
    {"input_of_10", 1, "ERROR: Error code:0x80000010, please try again.", "query-device reset",
     "read /dev/hidraw0: 10 bytes moved, not 64 (one whole report)"},
    {"input_of_100", 1, "ERROR: Error code:0x80000010, please try again.", "query-device reset",
     "read /dev/hidraw0: more than 64 bytes moved, not 64 (one whole report)"},
    {"reset_stalls", 3,
     "WARNING: Update Success, but reset the update device fail!\nPlease press 'reset' key.",
     "query-device begin-programming write*588 query-checksum*2",
     "report 593 (reset): write failed: write /dev/hidraw0: the device reported an error or is "
     "gone"},
    // A stalled endpoint stays stalled: the reset after it fails too.
    {"begin_programming_stalls", 1, "ERROR: Error code:0x80000011, please try again.",
     "query-device",
     "report 3 (reset): write failed: write /dev/hidraw0: the device reported an error or is "
     "gone"},
};

const FailureCase kIdentityCases[] = {
    {"no_update_needed", 4,
     "INFO: This usb device firmware version is:[0x01].\nDont need to update it.",
     "query-device reset"},
    {"different_product", 5,
     "ERROR: It's a different product, the firmware is not matched,\nCant update it!",
     "query-device reset"},
    {"locked", 6, "ERROR: Error code:0x70000010, Cant update it!", "query-device reset"},
    {"other_match_block", 6, "ERROR: Error code:0x70000012, Cant update it!", "query-device reset"},
};

class KernelOutcomes : public testing::TestWithParam<FailureCase> {};

TEST_P(KernelOutcomes, EndsWithItsMessageStatusAndReports) {
  const FailureCase& outcome = GetParam();
  const ScenarioResult result = CheckedScenario(outcome.scenario);
  EXPECT_EQ(result.status, outcome.status) << result.err;
  EXPECT_TRUE(result.out.ends_with("\n" + outcome.lastLine + "\n")) << result.out;
  EXPECT_EQ(Commands(result), outcome.commands);
  EXPECT_TRUE(Contains(result.err, "quillon-cli: " + outcome.diagnostic + "\n") ||
              Contains(result.err, outcome.diagnostic + "\n"))
      << result.err;
  EXPECT_GE(result.milliseconds, outcome.atLeastMs);
}

INSTANTIATE_TEST_SUITE_P(FailuresVm, KernelOutcomes, testing::ValuesIn(kFailureCases), Named);
INSTANTIATE_TEST_SUITE_P(IdentitiesVm, KernelOutcomes, testing::ValuesIn(kIdentityCases), Named);

TEST(FailuresVm, ShortAnswersLeaveTheAdaptersOwnBytesAlone) {
  for (const char* scenario : {"input_of_12", "input_of_10"}) {
    const ScenarioResult result = CheckedScenario(scenario);
    ASSERT_TRUE(result.adapter) << scenario;
    std::array<std::uint8_t, kFlashSize> erased;
    erased.fill(0xFF);
    EXPECT_EQ(result.adapter->flash, erased) << scenario;
  }
}

TEST(FailuresVm, AnAdapterPulledOutAtReport300EndsWithTheBodyWriteError) {
  const ScenarioResult result = CheckedScenario("pulled_out");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(Commands(result), "query-device begin-programming write*297");
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 1u) << result.out;
  // The write waiting when the device goes fails as the host controller
  // ends it (EPROTO, EIO) or, once usbcore has taken the device away, with
  // ENODEV: which one is the kernel's race. The reset after it finds the old
  // handle or none, as the scanner's cycle falls: its line may be any.
  EXPECT_TRUE(std::regex_search(
      lines[0],
      std::regex(
          R"re(^\{"command":"update","outcome":"device-error","status":1,"code":"0x80000015",)re"
          R"re("adapter":"/dev/hidraw0","normalModeRequest":false,"reportsSent":298,)re"
          R"re("reportsToSend":589,"messages":\[\{"caption":"ERROR","text":"Error code:0x80000015."\}\],)re"
          R"re("diagnostics":\["report 300 \(write\): write failed: write /dev/hidraw0: )re"
          R"re((Protocol error|No such device|Input/output error)",)re")))
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with(R"(,"update outcome: ERROR: Error code:0x80000015."]})"))
      << lines[0];
}

TEST(FailuresVm, AnAdapterPulledOutAndPluggedInAgainIsMendedByTheNextUpdate) {
  const ScenarioResult result = CheckedScenario("pulled_out_and_back");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.out.ends_with("\nOK: Update Success!\n")) << result.out;
  ASSERT_TRUE(result.adapter);
  const std::string both =
      "query-device begin-programming write*297 query-device begin-programming write*588 "
      "query-checksum*2 reset";
  ASSERT_EQ(Commands(result), both);
  // The second run's reports are those of a whole update from its start.
  const FirmwareImage& image = BuiltInImages()[0];
  const auto expected = rig::ExpectedSignedUpdateTrace(image, sim::DefaultIdentity());
  const auto& received = result.adapter->reports;
  const std::size_t first = received.size() - expected.size();
  for (std::size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(received[first + i], expected[i]) << "report " << i + 1 << " of the second run";
  EXPECT_EQ(result.adapter->flash, rig::ExpectedFlash(image, sim::DefaultIdentity()));
}

TEST(IdentitiesVm, WithoutAnAdapterUpdateGivesUpAfterItsWait) {
  const ScenarioResult result = CheckedScenario("no_adapter");
  EXPECT_EQ(result.status, 7);
  EXPECT_EQ(result.err, "quillon-cli: no adapter found within 1 s\n");
  EXPECT_GE(result.milliseconds, 1000);
}

TEST(IdentitiesVm, ListShowsTheAdapterAndSendsItNothing) {
  const ScenarioResult list = CheckedScenario("list");
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out, "update  1a34:f516  /dev/hidraw0\n");
  EXPECT_EQ(Commands(list), "");

  const ScenarioResult normal = CheckedScenario("list_normal_mode_json");
  EXPECT_EQ(normal.status, 0) << normal.err;
  EXPECT_EQ(
      normal.out,
      R"({"mode":"normal","vendorId":"0079","productId":"1845","path":"/dev/hidraw0","access":true})"
      "\n");
  EXPECT_EQ(StringRequests(normal.deviceSetups), std::vector<std::string>{});
  EXPECT_EQ(StringRequests(normal.hostSetups), std::vector<std::string>{});
}

TEST(IdentitiesVm, InfoShowsTheAdaptersIdentityAndOnlyAsksForIt) {
  const ScenarioResult info = CheckedScenario("info");
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out,
            "Built-in image: signed, version 0x01, base version 0x00, product code 0x44 0x10\n"
            "Adapter in update mode at /dev/hidraw0: version 0x00, product code 0x44 0x10, "
            "match byte 0x5A, match block 5155494c4c4f4e31, kept bytes 112233, lock byte 0x00\n");
  EXPECT_EQ(Commands(info), "query-device");

  const ScenarioResult json = CheckedScenario("info_json");
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(
      json.out,
      R"({"command":"info","images":[{"kind":"signed","version":"0x01","baseVersion":"0x00",)"
      R"("productCode":"4410"}],"adapter":{"mode":"update","path":"/dev/hidraw0","identity":)"
      R"({"version":"0x00","matchByte":"0x5A","productCode":"4410","matchBlock":"5155494c4c4f4e31",)"
      R"("keptBytes":"112233","lockByte":"0x00","locked":false}},"status":0})"
      "\n");
  EXPECT_EQ(Commands(json), "query-device");
}

TEST(IdentitiesVm, InfoOfAnAdapterThatDoesNotAnswerIsADeviceError) {
  const ScenarioResult result = CheckedScenario("info_never_answers");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "quillon-cli: the adapter at /dev/hidraw0 did not answer: report 1 (query-device): "
            "read of the answer failed: poll /dev/hidraw0: no answer within 3000 ms\n");
}

// The udev property TAGS (":seat:uaccess:") holds `tag`.
bool Tagged(const std::string& properties, const std::string& tag) {
  for (const std::string& line : Lines(properties))
    if (line.starts_with("TAGS=") && Contains(line, ":" + tag + ":")) return true;
  return false;
}

TEST(UdevVm, DebiansUdevdTagsBothIdentitiesNodesForTheUserAtTheSeat) {
  const ScenarioResult update = CheckedScenario("udev_update_mode");
  EXPECT_TRUE(Tagged(update.udevHidraw, "uaccess")) << update.udevHidraw;
  EXPECT_TRUE(Contains(update.udevHidraw, "\nSUBSYSTEM=hidraw\n")) << update.udevHidraw;

  const ScenarioResult normal = CheckedScenario("udev_normal_mode");
  EXPECT_TRUE(Tagged(normal.udevHidraw, "uaccess")) << normal.udevHidraw;
  // The string requests go through the USB device's node.
  EXPECT_TRUE(Contains(normal.udevUsb, "\nDEVTYPE=usb_device\n")) << normal.udevUsb;
  EXPECT_TRUE(Contains(normal.udevUsb, "\nPRODUCT=79/1845/100\n")) << normal.udevUsb;
  EXPECT_TRUE(Tagged(normal.udevUsb, "uaccess")) << normal.udevUsb;
}

TEST(UdevVm, ANormalModeAdapterFollowedThroughUdevsEventsGetsExactlyTheThreeRequests) {
  const ScenarioResult result = CheckedScenario("udev_update_from_normal_mode");
  EXPECT_EQ(StringRequests(result.deviceSetups), kNormalModeRequest);
  EXPECT_EQ(StringRequests(result.hostSetups), kNormalModeRequest);
}

}  // namespace
}  // namespace quillon::kernel
