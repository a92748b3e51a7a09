// quillon-cli update against the emulated adapter, where the kernel rig
// (tests/kernel) cannot go: an adapter back in update mode the moment it
// restarts, one answer of many lost, a node the user may not open, Ctrl-C at
// a chosen moment, and a terminal.

#include <gtest/gtest.h>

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

TEST_F(CliTest, OnATerminalProgressIsABarRedrawnInPlace) {
  EmulatedAdapter adapter(testbed, {});
  CliLaunch launch{{"update"}};
  launch.terminalOutput = true;
  const CliResult run = RunCli(kCli, launch, &adapter);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(
      run.out.find("\rProgramming [........................................]   1/589 reports"),
      std::string::npos);
  EXPECT_NE(run.out.find("\rProgramming [########################################] 589/589 "
                         "reports\nOK: Update Success!\n"),
            std::string::npos)
      << run.out.substr(run.out.size() > 200 ? run.out.size() - 200 : 0);
  EXPECT_EQ(run.out.find("Programming: "), std::string::npos) << run.out;  // no plain lines
}

}  // namespace
}  // namespace quillon::test
