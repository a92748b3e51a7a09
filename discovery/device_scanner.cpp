#include "discovery/device_scanner.h"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "discovery/adapter_walk.h"
#include "discovery/normal_mode_request.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

constexpr auto kCyclePause = 100ms;

}  // namespace

int DeviceScanner::Run() {
  while (state_.runFlag.load()) ScanCycle();
  state_.scannerThread.store(nullptr);
  return 1;
}

void DeviceScanner::ScanCycle() {
  hid_.Sleep(kCyclePause);
  for (;;) {
    const std::optional<CommandActivity::Mark> start = AwaitIdleCommand();
    if (!start) return;
    // A normal-mode adapter is asked to restart in update mode, and the walk
    // ends there. A command that begins working with the adapter, or goes
    // on, during the walk ends it too: the command may reset the adapter,
    // so what the walk found is stale, and the next walk counts.
    const auto unchanged = [&] { return state_.command.Now() == *start; };
    std::unique_ptr<HidDevice> candidate = WalkAdapters(
        hid_,
        [this](HidDevice& device, const HidAttributes& attributes) {
          if (IsUpdateMode(attributes)) return true;
          SendNormalModeRequest(hid_, device);
          return false;
        },
        unchanged);
    if (!unchanged()) continue;
    const bool found = candidate != nullptr;
    // The handle this replaces stays open until a command still using it has
    // let go of it.
    state_.device.Publish(std::shared_ptr<DeviceHandle>(std::move(candidate)));
    button_.SetUpdateButtonEnabled(found);
    return;
  }
}

std::optional<CommandActivity::Mark> DeviceScanner::AwaitIdleCommand() {
  CommandActivity::Mark mark = state_.command.Now();
  while (CommandActivity::Working(mark)) {
    if (!state_.runFlag.load()) return std::nullopt;
    hid_.Sleep(kCyclePause);
    mark = state_.command.Now();
  }
  return mark;
}

}  // namespace quillon
