#pragma once
// The adapter on the testbed's USB bus: in normal mode a USB HID device under
// a normal-mode identity whose USB device takes string requests, in update
// mode one under the update-mode identity whose hidraw node the simulated
// adapter serves. ModeSwitchingAdapter decides when it restarts; Step()
// carries that into the testbed as a kernel would: the devices of the old
// appearance are unplugged, and those of the new one plugged in under the
// next hidraw number and USB address. Descriptors opened during an earlier
// appearance fail with ENODEV.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/model/mode_switching_adapter.h"
#include "sim/model/sim_adapter.h"
#include "tests/support/linux/emulated_hidraw.h"
#include "tests/support/linux/emulated_usb_device.h"
#include "tests/support/linux/testbed.h"
#include "tests/support/linux/usb_hid_records.h"

namespace quillon::test {

struct AdapterOptions {
  sim::AdapterMode start = sim::AdapterMode::Update;
  DeviceIdentity identity = sim::DefaultIdentity();
  sim::SimFaults faults;
  sim::ReportLengths reportLengths;
  std::uint16_t normalModeProductId = protocol::kNormalModeProductIds[0];
  // Longer than a scanner cycle, so that a program that stops scanning at
  // the reset command never sees the adapter come back.
  std::chrono::milliseconds restartTime{400};
  std::string port = "1-1";
  int firstHidraw = 0;
  int firstDevnum = 2;
  // What sysfs says of its IN endpoint's polling interval; empty: nothing.
  std::string inputPollInterval;
};

// The options most tests change.
AdapterOptions StartingIn(sim::AdapterMode mode);
AdapterOptions WithFaults(const sim::SimFaults& faults);
sim::SimFaults NeverAnswering();
sim::SimFaults VanishingAt(int report);
// Report write or answer read number `number` (1-based) fails.
sim::SimFaults FailingWriteAt(int number);
sim::SimFaults FailingReadAt(int number);

class EmulatedAdapter {
 public:
  EmulatedAdapter(Testbed& testbed, const AdapterOptions& options);
  EmulatedAdapter(const EmulatedAdapter&) = delete;
  EmulatedAdapter& operator=(const EmulatedAdapter&) = delete;
  ~EmulatedAdapter();

  // Carries a restart or disappearance into the testbed; from the test's
  // thread only.
  void Step();
  // Steps until `done` holds, waking at each report and request the
  // adapter gets; false when `limit` ran out first.
  bool StepUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

  sim::SimAdapter& Adapter() const { return *adapter_; }
  sim::ModeSwitchingAdapter& Modes() const { return *modes_; }
  // Every control request that reached the adapter's USB device, in order,
  // over all its appearances.
  std::vector<SetupPacket> UsbRequests() const;
  // The hidraw node of the present appearance; empty while it is absent.
  std::string HidrawNode() const;
  // Descriptors open on the present appearance's hidraw node.
  int OpenDescriptors() const;

 private:
  struct Appearance {
    sim::AdapterAppearance shown;
    DeviceRecords records;
    std::unique_ptr<EmulatedHidraw> hidraw;
    std::unique_ptr<EmulatedUsbDevice> usb;
  };

  std::chrono::milliseconds Now() const;
  void PlugIn(const sim::AdapterAppearance& shown);
  void Notify();

  Testbed& testbed_;
  const AdapterOptions options_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::shared_ptr<sim::SimAdapter> adapter_;
  std::shared_ptr<sim::ModeSwitchingAdapter> modes_;
  int plugIns_ = 0;

  std::mutex activityMutex_;
  std::condition_variable activity_;
  unsigned activityCount_ = 0;

  // Their handlers go before what the handlers touch.
  std::unique_ptr<Appearance> present_;
  // Unplugged, kept so that descriptors still open on them get ENODEV.
  std::vector<std::unique_ptr<Appearance>> gone_;
};

}  // namespace quillon::test
