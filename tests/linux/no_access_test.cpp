// Device nodes of the adapter that the program may not open: skipped by the
// scanner like any interface that cannot be opened, and named for the user.

#include <gtest/gtest.h>

#include "discovery/device_scanner.h"
#include "platform/linux/hid_system.h"
#include "tests/support/button_log.h"
#include "tests/support/linux/emulated_adapter.h"
#include "tests/support/linux/file_access.h"
#include "tests/support/linux/testbed.h"

namespace quillon::test {
namespace {

// Every test here relies on opens of a locked node really failing; when the fixture cannot make
// file permissions apply to this process, each test is skipped instead of being run.
class NoAccessTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!enforced.Active()) GTEST_SKIP() << "cannot give up root's permission override here";
  }

  Testbed testbed;
  LinuxHidSystem hid;
  PermissionsEnforced enforced;
};

TEST_F(NoAccessTest, AHidrawNodeThatCannotBeOpenedIsNamedUntilItCanBe) {
  EmulatedAdapter adapter(testbed, {});
  const HidAttributes ids{protocol::kUpdateModeVendorId, protocol::kUpdateModeProductId};
  {
    // Resolve gives the file that /dev/hidraw0 stands for inside the testbed root, so the zero
    // mode lands on the node the opens actually reach.
    FileMode locked(testbed.Resolve("/dev/hidraw0"), 0);
    // A node that cannot be opened still yields a handle, and the failure shows up only in the
    // handle's calls.
    auto device = hid.OpenInterface(0);
    ASSERT_NE(device, nullptr);
    HidAttributes read;
    EXPECT_FALSE(device->GetAttributes(read));
    EXPECT_FALSE(device->WriteReport(Report{}));
    EXPECT_EQ(device->DescribeLastFailure(), "open /dev/hidraw0: Permission denied");
    // The denied entry pairs the node with the adapter's update-mode identifiers, even though
    // GetAttributes on this handle failed.
    EXPECT_EQ(hid.DeniedNodes(), (std::vector<DeniedNode>{{"/dev/hidraw0", ids}}));
  }
  // Once locked goes out of scope, the test expects the same index to open normally and the denied
  // list to be empty again.
  auto device = hid.OpenInterface(0);
  HidAttributes read;
  EXPECT_TRUE(device->GetAttributes(read));
  EXPECT_TRUE(hid.DeniedNodes().empty());
}

TEST_F(NoAccessTest, OtherDevicesThatCannotBeOpenedAreNotTheUsersConcern) {
  // The only device listed is a keyboard, so its node is /dev/hidraw0; it is locked but not
  // reported, because only the adapter's nodes go in the denied list.
  testbed.Add(RecordsOf({.ids = {0x046D, 0xC31C}}).text);
  FileMode locked(testbed.Resolve("/dev/hidraw0"), 0);
  ASSERT_NE(hid.OpenInterface(0), nullptr);
  EXPECT_TRUE(hid.DeniedNodes().empty());
}

TEST_F(NoAccessTest, AUsbNodeThatCannotBeOpenedStopsTheNormalModeRequestAndIsNamed) {
  EmulatedAdapter adapter(testbed, StartingIn(sim::AdapterMode::Normal));
  // The lock is on the adapter's USB node, not its hidraw node, so none of the string requests
  // that ask for update mode can be sent.
  FileMode locked(testbed.Resolve("/dev/bus/usb/001/002"), 0);
  UpdateState state;
  ButtonLog button;
  DeviceScanner scanner(state, hid, button);
  scanner.ScanCycle();
  EXPECT_TRUE(adapter.UsbRequests().empty());
  const HidAttributes ids{protocol::kNormalModeVendorId, protocol::kNormalModeProductIds[0]};
  EXPECT_EQ(hid.DeniedNodes(), (std::vector<DeniedNode>{{"/dev/bus/usb/001/002", ids}}));
}

TEST_F(NoAccessTest, ANodeThatIsGoneIsNoLongerNamed) {
  // VanishingAt(1) makes the adapter go away at its first report, so the write at the end of the
  // test removes it.
  EmulatedAdapter adapter(testbed, WithFaults(VanishingAt(1)));
  {
    FileMode locked(testbed.Resolve("/dev/hidraw0"), 0);
    hid.OpenInterface(0);
    ASSERT_EQ(hid.DeniedNodes().size(), 1u);
  }
  adapter.Adapter().Write(Report{});  // it goes away
  // After Step processes the removal, the test expects the denied entry to be dropped with the
  // node, with no open having to succeed first.
  adapter.Step();
  EXPECT_EQ(hid.OpenInterface(0), nullptr);
  EXPECT_TRUE(hid.DeniedNodes().empty());
}

}  // namespace
}  // namespace quillon::test
