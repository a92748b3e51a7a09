#include "discovery/device_scanner.h"

#include <chrono>
#include <memory>
#include <utility>

#include "discovery/adapter_identity.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

constexpr auto kCyclePause = 100ms;
// Gives a normal-mode adapter that just enumerated time to settle before it
// is asked to restart.
constexpr auto kNormalModeRequestPause = 200ms;

}  // namespace

int DeviceScanner::Run() {
  while (state_.runFlag.load()) ScanCycle();
  state_.scannerThread.store(nullptr);
  return 1;
}

void DeviceScanner::ScanCycle() {
  hid_.Sleep(kCyclePause);
  // Every interface opened below that does not end up published is closed
  // when its owner goes out of scope, before this cycle ends.
  std::unique_ptr<HidDevice> candidate;
  for (unsigned index = 0;; ++index) {
    std::unique_ptr<HidDevice> device = hid_.OpenInterface(index);
    if (!device) break;
    HidAttributes attributes;
    if (!device->GetAttributes(attributes)) continue;
    if (IsUpdateMode(attributes)) {
      candidate = std::move(device);
    } else if (IsNormalMode(attributes)) {
      SendNormalModeRequest(*device);
      break;
    }
  }
  const bool found = candidate != nullptr;
  // The handle this replaces stays open until a command still using it has
  // let go of it.
  state_.device.Publish(std::shared_ptr<DeviceHandle>(std::move(candidate)));
  button_.SetUpdateButtonEnabled(found);
}

void DeviceScanner::SendNormalModeRequest(HidDevice& device) {
  hid_.Sleep(kNormalModeRequestPause);
  for (std::uint8_t length : protocol::kNormalModeRequestLengths) {
    if (!device.GetIndexedString(protocol::kNormalModeStringIndex,
                                 std::span(scratch_).first(length)))
      return;
  }
}

}  // namespace quillon
