#include "discovery/device_scanner.h"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "discovery/adapter_walk.h"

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
  for (;;) {
    const std::optional<CommandActivity::Mark> start = AwaitNoCommand();
    if (!start) return;
    // A normal-mode adapter is asked to restart in update mode, and the walk
    // ends there.
    std::unique_ptr<HidDevice> candidate =
        WalkAdapters(hid_, [this](HidDevice& device, const HidAttributes& attributes) {
          if (IsUpdateMode(attributes)) return true;
          SendNormalModeRequest(device);
          return false;
        });
    // A command that began during the walk ends with the adapter's reset:
    // what the walk found is stale, and the walk after the command counts.
    if (state_.command.Now() != *start) continue;
    const bool found = candidate != nullptr;
    // The handle this replaces stays open until a command still using it has
    // let go of it.
    state_.device.Publish(std::shared_ptr<DeviceHandle>(std::move(candidate)));
    button_.SetUpdateButtonEnabled(found);
    return;
  }
}

std::optional<CommandActivity::Mark> DeviceScanner::AwaitNoCommand() {
  CommandActivity::Mark mark = state_.command.Now();
  while (CommandActivity::Running(mark)) {
    if (!state_.runFlag.load()) return std::nullopt;
    hid_.Sleep(kCyclePause);
    mark = state_.command.Now();
  }
  return mark;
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
