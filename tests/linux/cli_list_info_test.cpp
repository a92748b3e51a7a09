// quillon-cli list and info: what is present, what the image and the adapter
// say, and that neither sends the adapter anything that changes it.

#include <gtest/gtest.h>

#include "tests/linux/cli_fixture.h"
#include "tests/support/linux/file_access.h"

namespace quillon::test {
namespace {

// SetUp attaches a normal-mode adapter (product 0x1845, port 1-3, hidraw5), then a default
// update-mode adapter at hidraw0, then a third-party keyboard at hidraw3. The keyboard is a HID
// device that list must skip.
class ListInfoTest : public CliTest {
 protected:
  // An update-mode adapter at hidraw0 and a normal-mode one at hidraw5,
  // with a keyboard between them.
  void SetUp() override {
    AdapterOptions normal = StartingIn(sim::AdapterMode::Normal);
    normal.normalModeProductId = 0x1845;
    normal.port = "1-3";
    normal.firstHidraw = 5;
    normal.firstDevnum = 7;
    normalAdapter = std::make_unique<EmulatedAdapter>(testbed, normal);
    updateAdapter = std::make_unique<EmulatedAdapter>(testbed, AdapterOptions{});
    testbed.Add(RecordsOf({.ids = {0x046D, 0xC31C}, .port = "1-2", .devnum = 4, .hidraw = 3}).text);
  }

  std::unique_ptr<EmulatedAdapter> normalAdapter;
  std::unique_ptr<EmulatedAdapter> updateAdapter;
};

// The update-mode adapter is listed first even though the normal one was attached first. list must
// neither open the normal adapter for USB requests nor send the update adapter a report.
TEST_F(ListInfoTest, ListShowsBothAdaptersInEnumerationOrder) {
  const CliResult run = RunCli(kCli, {{"list"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "update  1a34:f516  /dev/hidraw0\n"
            "normal  0079:1845  /dev/hidraw5\n");
  EXPECT_TRUE(normalAdapter->UsbRequests().empty());
  EXPECT_TRUE(updateAdapter->Adapter().Received().empty());
}

// One JSON object per line, with no enclosing array; access reports that the node can be opened.
TEST_F(ListInfoTest, ListGivesOneJsonObjectPerAdapter) {
  const CliResult run = RunCli(kCli, {{"list", "--json"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(
      run.out,
      R"({"mode":"update","vendorId":"1a34","productId":"f516","path":"/dev/hidraw0","access":true})"
      "\n"
      R"({"mode":"normal","vendorId":"0079","productId":"1845","path":"/dev/hidraw5","access":true})"
      "\n");
}

// info sends the update adapter exactly one query-device and leaves the normal adapter alone.
TEST_F(ListInfoTest, InfoShowsTheImageAndTheAdaptersIdentityAndOnlyAsksForIt) {
  const CliResult run = RunCli(kCli, {{"info"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Built-in image: signed, version 0x01, base version 0x00, product code 0x44 0x10\n"
            "Adapter in update mode at /dev/hidraw0: version 0x00, product code 0x44 0x10, "
            "match byte 0x5A, match block 5155494c4c4f4e31, kept bytes 112233, lock byte 0x00\n");
  EXPECT_EQ(rig::CommandSummary(updateAdapter->Adapter().Received()), "query-device");
  EXPECT_TRUE(normalAdapter->UsbRequests().empty());
}

TEST_F(ListInfoTest, InfoAsksTheUpdateModeAdapterThatAnUpdateWouldProgram) {
  // The scanner publishes the update-mode interface it finds last.
  AdapterOptions later;
  later.port = "1-4";
  later.firstHidraw = 7;
  later.firstDevnum = 9;
  // A second update-mode adapter at hidraw7: info must ask it and not the one at hidraw0.
  EmulatedAdapter laterAdapter(testbed, later);
  const CliResult run = RunCli(kCli, {{"info"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\nAdapter in update mode at /dev/hidraw7: "), std::string::npos)
      << run.out;
  EXPECT_EQ(rig::CommandSummary(laterAdapter.Adapter().Received()), "query-device");
  EXPECT_TRUE(updateAdapter->Adapter().Received().empty());
}

TEST_F(CliTest, ListWithoutAdaptersSaysSo) {
  // Only the keyboard is present: status 7, nothing on stdout, and one stderr line.
  testbed.Add(RecordsOf({.ids = {0x046D, 0xC31C}}).text);
  const CliResult run = RunCli(kCli, {{"list"}});
  EXPECT_EQ(run.status, 7);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quillon-cli: no adapter found\n");
}

TEST_F(CliTest, ListNamesAnAdapterItMayNotOpen) {
  EmulatedAdapter adapter(testbed, {});
  // The node's mode is set to 0. With permissions enforced, list still names the adapter, marks it
  // "(no access)", exits with 8 and points at the udev rules file. The test is skipped where
  // root's override cannot be given up.
  FileMode locked(testbed.Resolve("/dev/hidraw0"), 0);
  CliLaunch launch{{"list"}};
  launch.permissionsEnforced = true;
  const CliResult run = RunCli(kCli, launch);
  if (run.status == kCouldNotEnforcePermissions) GTEST_SKIP() << "cannot give up root's override";
  EXPECT_EQ(run.status, 8);
  EXPECT_EQ(run.out, "update  1a34:f516  /dev/hidraw0  (no access)\n");
  EXPECT_NE(run.err.find("70-quillon.rules"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace quillon::test
