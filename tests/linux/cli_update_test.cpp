// quillon-cli update against the emulated adapter, where the kernel rig
// (tests/kernel) cannot go: an adapter back in update mode the moment it
// restarts, one answer of many lost, a node the user may not open, Ctrl-C at
// a chosen moment, and a terminal, also one stopped by Ctrl-S.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>

#include "tests/linux/cli_fixture.h"
#include "tests/support/linux/file_access.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

// GET_DESCRIPTOR(STRING 0x22) in US English, wLength as given.
SetupPacket StringRequest(std::uint16_t length) { return {0x80, 0x06, 0x0322, 0x0409, length}; }

TEST_F(CliTest, ANormalModeAdapterIsAskedWithThreeRequestsThenUpdatedAndLeftAlone) {
  AdapterOptions options = StartingIn(sim::AdapterMode::Normal);
  // Back at once after each restart, so that a scanner still looking after
  // the reset would most likely find it in normal mode again (its last
  // cycle's pause ends at any time in its 100 ms).
  options.restartTime = 0ms;
  EmulatedAdapter adapter(testbed, options);
  const CliResult run = RunCli(kCli, {{"update"}}, &adapter);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(adapter.UsbRequests(),
            (std::vector<SetupPacket>{StringRequest(16), StringRequest(64), StringRequest(200)}));
  ExpectTheWholeUpdate(adapter.Adapter());
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "The adapter is in normal mode: asked it to restart in update mode.");
  EXPECT_EQ(lines[2], "Found the adapter in update mode at /dev/hidraw1.");
}

TEST_F(CliTest, AnUnansweredChecksumQueryIsInTheResultOfAnUpdateThatSucceeded) {
  sim::SimFaults faults;
  faults.failReadAt = 2;
  EmulatedAdapter adapter(testbed, WithFaults(faults));
  const CliResult run = RunCli(kCli, {{"update", "--json"}}, &adapter);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 1u) << run.out;
  EXPECT_TRUE(lines[0].starts_with(
      R"({"command":"update","outcome":"success","status":0,"adapter":"/dev/hidraw0",)"
      R"("normalModeRequest":false,"reportsSent":589,"reportsToSend":589,)"
      R"("failedChecksumQueries":1,"messages":[{"caption":"ERROR","text":"Error code:0x80000016."},)"
      R"({"caption":"OK","text":"Update Success!"}],)"))
      << lines[0];
}

TEST_F(CliTest, WithoutAccessToTheNodeItNamesTheNodeAndTheFix) {
  EmulatedAdapter adapter(testbed, {});
  FileMode locked(testbed.Resolve("/dev/hidraw0"), 0);
  CliLaunch launch{{"update"}};
  launch.permissionsEnforced = true;
  const CliResult run = RunCli(kCli, launch, &adapter);
  if (run.status == kCouldNotEnforcePermissions) GTEST_SKIP() << "cannot give up root's override";
  EXPECT_EQ(run.status, 8);
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_GE(lines.size(), 2u) << run.err;
  EXPECT_EQ(lines[0],
            "quillon-cli: cannot open /dev/hidraw0 (the adapter, 1a34:f516): permission denied");
  EXPECT_NE(run.err.find("70-quillon.rules"), std::string::npos);
  EXPECT_NE(run.err.find("udevadm control --reload-rules"), std::string::npos);
  EXPECT_TRUE(adapter.Adapter().Received().empty());
}

TEST_F(CliTest, CtrlCWhileProgrammingSaysTheUpdateGoesOnAndItFinishes) {
  sim::SimFaults slow;
  slow.delayPerReport = 5ms;  // some 3 s of programming to interrupt
  EmulatedAdapter adapter(testbed, WithFaults(slow));
  CliProcess cli(kCli, {{"update"}});
  bool interrupted = false;
  const CliResult run = cli.Wait(&adapter, 60s, [&](CliProcess& process) {
    if (!interrupted && adapter.Adapter().Received().size() >= 100) {
      process.Interrupt();
      interrupted = true;
    }
  });
  ASSERT_TRUE(interrupted);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("quillon-cli: the update is in progress and will finish by itself"),
            std::string::npos)
      << run.err;
  ExpectTheWholeUpdate(adapter.Adapter());
}

TEST_F(CliTest, CtrlCWhileWaitingStopsAtOnceAndChangesNothing) {
  CliProcess cli(kCli, {{"update", "--wait", "600"}});
  bool interrupted = false;
  const CliResult run = cli.Wait(nullptr, 30s, [&](CliProcess& process) {
    if (!interrupted && process.Out().find("Looking for the adapter") != std::string::npos) {
      process.Interrupt();
      interrupted = true;
    }
  });
  EXPECT_EQ(run.status, 130);
  EXPECT_EQ(run.err,
            "quillon-cli: interrupted while waiting for the adapter; nothing was changed\n");
}

// Each drawing of the bar in the output, as the count it shows; a drawing
// whose bar does not match its count shows as -1.
std::vector<int> BarCounts(const std::string& out) {
  static const std::regex drawing(R"(\rProgramming \[([#.]{40})\] +(\d+)/589 reports)");
  std::vector<int> counts;
  for (auto match = std::sregex_iterator(out.begin(), out.end(), drawing);
       match != std::sregex_iterator(); ++match) {
    const int count = std::stoi((*match)[2]);
    const auto filled = static_cast<int>(std::ranges::count((*match)[1].str(), '#'));
    counts.push_back(filled == count * 40 / 589 ? count : -1);
  }
  return counts;
}

TEST_F(CliTest, OnATerminalProgressIsABarRedrawnInPlace) {
  EmulatedAdapter adapter(testbed, {});
  CliLaunch launch{{"update"}};
  launch.terminalOutput = true;
  const CliResult run = RunCli(kCli, launch, &adapter);
  EXPECT_EQ(run.status, 0);
  const std::vector<int> counts = BarCounts(run.out);
  ASSERT_FALSE(counts.empty()) << run.out;
  EXPECT_TRUE(std::ranges::is_sorted(counts)) << testing::PrintToString(counts);
  EXPECT_GE(counts.front(), 1) << testing::PrintToString(counts);
  EXPECT_NE(run.out.find("\rProgramming [########################################] 589/589 "
                         "reports\nOK: Update Success!\n"),
            std::string::npos)
      << run.out.substr(run.out.size() > 200 ? run.out.size() - 200 : 0);
  EXPECT_EQ(run.out.find("Programming: "), std::string::npos) << run.out;  // no plain lines
}

// Ctrl-S on the terminal as programming begins, Ctrl-Q once the adapter has
// had the whole update (or after 10 s): the output waits, the update does
// not.
TEST_F(CliTest, ATerminalStoppedByCtrlSHoldsTheOutputButNotTheUpdate) {
  EmulatedAdapter adapter(testbed, {});
  CliLaunch launch{{"update"}};
  launch.terminalOutput = true;
  launch.terminalFlowControl = true;
  CliProcess cli(kCli, launch);
  std::optional<std::chrono::steady_clock::time_point> stopped;
  bool resumed = false;
  std::size_t receivedWhileStopped = 0;
  bool ranWhileStopped = false;
  std::string outWhileStopped;
  const CliResult run = cli.Wait(&adapter, 60s, [&](CliProcess& process) {
    // The last line the tool writes before the update's first report.
    if (!stopped && process.Out().find("Found the adapter in update mode") != std::string::npos) {
      process.StopOutput();
      stopped = std::chrono::steady_clock::now();
    }
    if (!stopped || resumed) return;
    receivedWhileStopped = adapter.Adapter().Received().size();
    if (receivedWhileStopped < 593 && std::chrono::steady_clock::now() - *stopped < 10s) return;
    ranWhileStopped = process.Running();
    outWhileStopped = process.Out();
    process.ResumeOutput();
    resumed = true;
  });
  ASSERT_TRUE(resumed) << run.out;
  EXPECT_EQ(receivedWhileStopped, 593u);
  // The terminal did hold the output: the outcome could not be printed.
  EXPECT_TRUE(ranWhileStopped);
  EXPECT_EQ(outWhileStopped.find("589/589"), std::string::npos) << outWhileStopped;
  EXPECT_EQ(run.status, 0) << run.err;
  ExpectTheWholeUpdate(adapter.Adapter());
  EXPECT_TRUE(
      run.out.ends_with("\rProgramming [########################################] 589/589 reports\n"
                        "OK: Update Success!\n"))
      << run.out.substr(run.out.size() > 200 ? run.out.size() - 200 : 0);
}

}  // namespace
}  // namespace quillon::test
