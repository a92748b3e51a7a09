// The scanner on the Linux HID system asks a normal-mode adapter to restart
// in update mode with three string requests on its USB device, and then
// finds it in update mode.

#include <gtest/gtest.h>

#include <vector>

#include "discovery/device_scanner.h"
#include "platform/linux/hid_system.h"
#include "tests/support/button_log.h"
#include "tests/support/linux/emulated_adapter.h"
#include "tests/support/linux/testbed.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

// GET_DESCRIPTOR(STRING 0x22) in US English, wLength as given.
SetupPacket StringRequest(std::uint16_t length) { return {0x80, 0x06, 0x0322, 0x0409, length}; }

class NormalModeRequestTest : public testing::Test {
 protected:
  // True when a report through the published handle reaches the adapter.
  bool PublishedReaches(const EmulatedAdapter& adapter) {
    const std::shared_ptr<DeviceHandle> handle = state.device.Take();
    if (!handle) return false;
    const std::size_t before = adapter.Adapter().Received().size();
    const Report probe{protocol::kReportId, protocol::kLeadByte, 0x7F};  // no command
    return handle->WriteReport(probe) && adapter.Adapter().Received().size() == before + 1;
  }

  Testbed testbed;
  LinuxHidSystem hid;
  UpdateState state;
  ButtonLog button;
  DeviceScanner scanner{state, hid, button};
};

TEST_F(NormalModeRequestTest, ThreeStringRequestsThenTheAdapterIsFoundInUpdateMode) {
  EmulatedAdapter adapter(testbed, StartingIn(sim::AdapterMode::Normal));
  scanner.ScanCycle();
  EXPECT_EQ(adapter.UsbRequests(),
            (std::vector<SetupPacket>{StringRequest(16), StringRequest(64), StringRequest(200)}));
  EXPECT_EQ(button.States(), std::vector<bool>{false});

  // It restarts as a new device: another hidraw node, another USB address.
  ASSERT_TRUE(adapter.StepUntil(
      [&] { return adapter.Modes().AppearanceAt(0ms).mode == sim::AdapterMode::Update; }, 10s));
  ASSERT_NE(adapter.HidrawNode(), "/dev/hidraw0");
  scanner.ScanCycle();
  EXPECT_EQ(button.States(), (std::vector<bool>{false, true}));
  EXPECT_TRUE(PublishedReaches(adapter));
  EXPECT_EQ(adapter.UsbRequests().size(), 3u);
}

TEST_F(NormalModeRequestTest, TheRequestStopsAtTheFirstStringRequestThatFails) {
  for (int failing = 1; failing <= 3; ++failing) {
    SCOPED_TRACE(failing);
    Testbed bed;
    LinuxHidSystem system;
    DeviceScanner scan{state, system, button};
    EmulatedAdapter adapter(bed, StartingIn(sim::AdapterMode::Normal));
    adapter.Modes().FailStringRequestAt(failing);
    scan.ScanCycle();
    const std::vector<SetupPacket> all{StringRequest(16), StringRequest(64), StringRequest(200)};
    EXPECT_EQ(adapter.UsbRequests(), std::vector<SetupPacket>(all.begin(), all.begin() + failing));
    adapter.Step();
    EXPECT_EQ(adapter.Modes().AppearanceAt(0ms).mode, sim::AdapterMode::Normal);
  }
}

}  // namespace
}  // namespace quillon::test
