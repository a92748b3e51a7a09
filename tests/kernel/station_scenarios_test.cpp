// quillon-cli station through Debian's kernel with several adapters at
// once, each a configfs HID gadget on a dummy UDC of its own: what each
// adapter received, and what the station said of each.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/firmware_image.h"
#include "sim/model/sim_adapter.h"
#include "tests/kernel/scenario_result.h"
#include "tests/support/expected_update_trace.h"

namespace quillon::kernel {
namespace {

// The command summary of one complete signed update: 588 body writes between the query and two
// checksum queries, then the reset.
constexpr std::string_view kFullUpdate =
    "query-device begin-programming write*588 query-checksum*2 reset";

// What the adapter in the folder received; empty without a record.
std::vector<Report> Received(const std::filesystem::path& folder) {
  // A missing record fails the test through EXPECT, but the caller still gets an empty vector to
  // compare.
  std::string error;
  const std::optional<rig::AdapterRecord> record = rig::ReadAdapterRecord(folder, error);
  EXPECT_TRUE(record) << error;
  return record ? record->reports : std::vector<Report>{};
}

// The station's JSON line of an event on a port.
std::vector<std::string> EventLines(const std::string& out, const std::string& event,
                                    const std::string& port) {
  // The prefix pins both the key order and the closing quote after the port. Because of that
  // quote, "1-1" does not also match an event on port "1-10".
  std::vector<std::string> found;
  const std::string kind = R"({"event":")" + event + R"(","port":")" + port + "\"";
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = std::min(out.find('\n', at), out.size());
    const std::string line = out.substr(at, end - at);
    if (line.starts_with(kind)) found.push_back(line);
    at = end + 1;
  }
  return found;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The expected trace is built once and shared by every comparison in the file.
const std::vector<Report>& WholeUpdate() {
  static const std::vector<Report> whole =
      rig::ExpectedSignedUpdateTrace(BuiltInImages()[0], sim::DefaultIdentity());
  return whole;
}

TEST(StationVm, ThreeAdaptersAtOnceEachEndWithTheirOwnOutcome) {
  const ScenarioResult station = CheckedScenario("three_at_once");
  // The station's own status is 1 because two of its three adapters failed.
  EXPECT_EQ(station.status, 1) << station.err;
  struct Expected {
    const char* port;
    const char* outcome;
  };
  const Expected expected[] = {
      {"1-1", R"("result":"updated","outcome":"success","status":0)"},
      {"2-1", R"("result":"failed","outcome":"device-error","status":1,"code":"0x80000015")"},
      {"3-1", R"("result":"failed","outcome":"device-error","status":1)"},
  };
  for (const Expected& adapter : expected) {
    const std::vector<std::string> ended = EventLines(station.out, "ended", adapter.port);
    ASSERT_EQ(ended.size(), 1u) << adapter.port << "\n" << station.out;
    EXPECT_TRUE(Contains(ended[0], adapter.outcome)) << ended[0];
    // Each port must leave its own record file, named <port>-1.jsonl.
    EXPECT_TRUE(std::filesystem::exists(station.folder / "records" /
                                        (std::string(adapter.port) + "-1.jsonl")))
        << adapter.port;
  }
  // The earlier ASSERT guarantees this line exists, so at(0) cannot throw here. Port 3-1 fails
  // with the generic update-fail message.
  EXPECT_TRUE(Contains(EventLines(station.out, "ended", "3-1").at(0),
                       R"("message":"ERROR: Update Fail!\nPlease try again.")"))
      << station.out;
  // The summary must count one update, two failures and no skips.
  EXPECT_TRUE(
      Contains(station.out, R"({"event":"summary","updated":1,"failed":2,"skipped":0,"status":1})"))
      << station.out;

  // Byte for byte, each adapter on its own bus.
  EXPECT_EQ(Received(station.folder / "adapter-0"), WholeUpdate());
  EXPECT_EQ(Received(station.folder / "adapter-2"), WholeUpdate());
  // Adapter-1, behind port 2-1 and its 0x80000015 write error, got 299 reports, and they must be
  // the first 299 of a whole update.
  const std::vector<Report> cut = Received(station.folder / "adapter-1");
  ASSERT_EQ(cut.size(), 299u);
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), WholeUpdate().begin()));
}

TEST(StationVm, AnAdapterBackInNormalModeAfterItsResetIsLeftAlone) {
  const ScenarioResult station = CheckedScenario("left_alone_after_reset");
  EXPECT_EQ(station.status, 0) << station.err;
  EXPECT_EQ(rig::CommandSummary(Received(station.folder / "adapter-0")), kFullUpdate);
  // The adapter was updated and ended once. It was not taken on again when it came back in normal
  // mode.
  EXPECT_EQ(EventLines(station.out, "ended", "1-1").size(), 1u) << station.out;
  // It came back in normal mode, and nothing asked it to restart: the
  // string requests on the bus are usbcore's own, at each enumeration.
  EXPECT_TRUE(Contains(station.kernelLog, "0003:0079:1845")) << station.kernelLog;
  const std::vector<std::string> strings = StringRequests(station.hostSetups);
  EXPECT_FALSE(strings.empty()) << "usbmon saw no enumeration";
  // The 0x22 string request is the one that asks a normal-mode adapter to restart, so it must be
  // absent. Other string requests come from usbcore at each enumeration.
  for (const std::string& request : strings)
    EXPECT_FALSE(request.starts_with("80 06 0322")) << request;
}

TEST(StationVm, AnAdapterPluggedInAgainIsUpdatedAgain) {
  const ScenarioResult station = CheckedScenario("plugged_in_again");
  EXPECT_EQ(station.status, 0) << station.err;
  // The adapter was plugged in twice, so there are two "ended" events and one "freed" between
  // them. Each run's record must hold a whole update.
  EXPECT_EQ(EventLines(station.out, "ended", "1-1").size(), 2u) << station.out;
  EXPECT_EQ(EventLines(station.out, "freed", "1-1").size(), 1u) << station.out;
  EXPECT_EQ(Received(station.folder / "adapter-0-first"), WholeUpdate());
  EXPECT_EQ(Received(station.folder / "adapter-0"), WholeUpdate());
}

TEST(StationVm, PortLeavesTheAdapterOnAnotherPortAlone) {
  const ScenarioResult station = CheckedScenario("other_port_left_alone");
  EXPECT_EQ(station.status, 0) << station.err;
  EXPECT_EQ(Received(station.folder / "adapter-1"), WholeUpdate());
  // The adapter on the port that was not chosen received no report at all, and the station's
  // output never names port "1-1".
  EXPECT_EQ(Received(station.folder / "adapter-0"), std::vector<Report>{});
  EXPECT_FALSE(Contains(station.out, "\"1-1\"")) << station.out;
}

}  // namespace
}  // namespace quillon::kernel
