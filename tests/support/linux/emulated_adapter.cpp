/*
 * Runs the simulated adapter as a device on the testbed. A SimAdapter answers reports, and a
 * ModeSwitchingAdapter says from elapsed time which appearance is showing. Step() replaces the
 * testbed's devices whenever that appearance changes, and each appearance owns hidraw and USB
 * handlers that answer only while the mode model still shows it. The handlers call Notify() on
 * each report and request, which wakes StepUntil so that the test's thread steps promptly. The
 * helper functions build options or fault sets with one field changed from its default.
 */
#include "tests/support/linux/emulated_adapter.h"

#include <libusb-1.0/libusb.h>

namespace quillon::test {

using namespace std::chrono_literals;

AdapterOptions StartingIn(sim::AdapterMode mode) {
  AdapterOptions options;
  options.start = mode;
  return options;
}

AdapterOptions WithFaults(const sim::SimFaults& faults) {
  AdapterOptions options;
  options.faults = faults;
  return options;
}

sim::SimFaults NeverAnswering() {
  sim::SimFaults faults;
  faults.neverAnswer = true;
  return faults;
}

sim::SimFaults VanishingAt(int report) {
  sim::SimFaults faults;
  faults.vanishAtReport = report;
  return faults;
}

sim::SimFaults FailingWriteAt(int number) { return {.failWriteAt = number}; }

sim::SimFaults FailingReadAt(int number) { return {.failReadAt = number}; }

EmulatedAdapter::EmulatedAdapter(Testbed& testbed, const AdapterOptions& options)
    : testbed_(testbed),
      options_(options),
      adapter_(std::make_shared<sim::SimAdapter>(options.identity)),
      modes_(std::make_shared<sim::ModeSwitchingAdapter>(
          adapter_, options.start, options.normalModeProductId, options.restartTime)) {
  adapter_->SetFaults(options.faults);
  // Stepped at once, so a device starting in a present mode already exists when the constructor
  // returns.
  Step();
}

// A handler's last touch of this object is Notify(), under the lock: once the
// handlers are gone, taking it orders that touch before the object goes.
EmulatedAdapter::~EmulatedAdapter() {
  present_.reset();
  gone_.clear();
  std::lock_guard lock(activityMutex_);
}

std::chrono::milliseconds EmulatedAdapter::Now() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start_);
}

void EmulatedAdapter::Step() {
  const sim::AdapterAppearance shown = modes_->AppearanceAt(Now());
  if (present_ && present_->shown == shown) return;
  if (present_) {
    // Wakes programs polling the old node; their next read or write meets a reaches() that no
    // longer holds and fails with ENODEV.
    present_->hidraw->WakePollers();
    testbed_.Remove(present_->records.syspathsChildrenFirst);
    gone_.push_back(std::move(present_));
  }
  if (shown.mode != sim::AdapterMode::Absent) PlugIn(shown);
}

void EmulatedAdapter::PlugIn(const sim::AdapterAppearance& shown) {
  UsbHidDevice device;
  device.ids = modes_->Attributes(shown.mode);
  device.port = options_.port;
  // Numbers grow by one per plug-in: with the defaults the first appearance is hidraw0 at devnum 2
  // with HID sequence 1, and the next is hidraw1 at devnum 3 with sequence 2.
  device.devnum = options_.firstDevnum + plugIns_;
  device.hidraw = options_.firstHidraw + plugIns_;
  device.inputPollInterval = options_.inputPollInterval;
  // Unique on the testbed, as the kernel numbers its HID devices, so that
  // two adapters with the same ids can be present.
  device.hidSequence = 1 + device.hidraw;
  ++plugIns_;

  auto appearance = std::make_unique<Appearance>();
  appearance->shown = shown;
  appearance->records = RecordsOf(device);
  // True only while the mode model still shows this exact appearance; after a restart the old
  // handlers refuse with ENODEV.
  const auto reaches = [this, shown] { return modes_->AppearanceAt(Now()) == shown; };
  // The hidraw node serves reports only in update mode; in normal mode its writes and reads fail.
  const auto reachesUpdateMode = [reaches, shown] {
    return shown.mode == sim::AdapterMode::Update && reaches();
  };
  // The handlers first: a program may open the nodes as soon as they exist.
  appearance->hidraw = std::make_unique<EmulatedHidraw>(testbed_, appearance->records.hidrawNode,
                                                        adapter_, options_.reportLengths,
                                                        reachesUpdateMode, [this] { Notify(); });
  appearance->usb = std::make_unique<EmulatedUsbDevice>(
      testbed_, appearance->records.usbNode,
      [this](const SetupPacket& setup) -> std::optional<std::vector<std::uint8_t>> {
        std::optional<std::vector<std::uint8_t>> answer;
        // Only IN GET_DESCRIPTOR string requests are answered, with the string index in the
        // value's low byte and a buffer of the requested length filled by the mode model; anything
        // else, or a string it refuses, gets no answer.
        const bool stringRequest = setup.requestType == LIBUSB_ENDPOINT_IN &&
                                   setup.request == LIBUSB_REQUEST_GET_DESCRIPTOR &&
                                   setup.value >> 8 == LIBUSB_DT_STRING;
        if (std::vector<std::uint8_t> buffer(setup.length);
            stringRequest &&
            modes_->TakeStringRequest(static_cast<std::uint8_t>(setup.value), buffer, Now()))
          answer = std::move(buffer);
        Notify();
        return answer;
      },
      reaches);
  testbed_.Add(appearance->records.text);
  appearance->hidraw->Connect();
  present_ = std::move(appearance);
}

void EmulatedAdapter::Notify() {
  std::lock_guard lock(activityMutex_);
  // A counter rather than a flag: a waiter compares it with the value it saw, so a notice that
  // comes between its check and its wait is not lost.
  ++activityCount_;
  activity_.notify_all();
}

bool EmulatedAdapter::StepUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    Step();
    // done is checked before the deadline, so a condition that holds in the last round still
    // returns true.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Woken by the adapter's activity; the short bound lets a restart
    // that is due be carried out on time.
    std::unique_lock lock(activityMutex_);
    const unsigned seen = activityCount_;
    activity_.wait_for(lock, 10ms, [&] { return activityCount_ != seen; });
  }
}

std::vector<SetupPacket> EmulatedAdapter::UsbRequests() const {
  std::vector<SetupPacket> all;
  const auto add = [&](const Appearance& appearance) {
    for (const SetupPacket& setup : appearance.usb->Requests()) all.push_back(setup);
  };
  // gone_ holds earlier appearances in unplug order, so listing them before the present one keeps
  // the requests in time order.
  for (const auto& appearance : gone_) add(*appearance);
  if (present_) add(*present_);
  return all;
}

std::string EmulatedAdapter::HidrawNode() const {
  return present_ ? present_->records.hidrawNode : std::string();
}

int EmulatedAdapter::OpenDescriptors() const {
  return present_ ? present_->hidraw->OpenDescriptors() : 0;
}

}  // namespace quillon::test
