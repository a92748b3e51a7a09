/*
 * Wraps each interface the scanner opens so the tool learns what the walk did. Reading attributes
 * records the path of any update-mode interface. An indexed-string request marks the normal-mode
 * request as sent, or fails at once after LeaveAdapterAlone.
 */
#include "cli/watched_hid_system.h"

#include "cli/passed_on_device.h"
#include "discovery/adapter_identity.h"

namespace quillon::cli {

class WatchedDevice final : public PassedOnDevice {
 public:
  WatchedDevice(std::unique_ptr<HidDevice> device, WatchedHidSystem& system)
      : PassedOnDevice(std::move(device)), system_(system) {}

  bool GetAttributes(HidAttributes& attributes) override {
    if (!Inner().GetAttributes(attributes)) return false;
    if (IsUpdateMode(attributes)) system_.SawUpdateMode(Inner().Path());
    return true;
  }
  bool GetIndexedString(std::uint8_t index, std::span<std::uint8_t> buffer) override {
    // Failing here ends SendNormalModeRequest at its first request, so the adapter gets none of
    // the sequence.
    if (system_.leftAlone_.load()) return false;
    system_.normalModeRequestSent_.store(true);
    return Inner().GetIndexedString(index, buffer);
  }

 private:
  WatchedHidSystem& system_;
};

std::unique_ptr<HidDevice> WatchedHidSystem::OpenInterface(unsigned index) {
  std::unique_ptr<HidDevice> device = system_.OpenInterface(index);
  // A null open passes through unwrapped, so the walk still ends at this index.
  if (!device) return nullptr;
  return std::make_unique<WatchedDevice>(std::move(device), *this);
}

std::string WatchedHidSystem::AdapterPath() const {
  std::lock_guard lock(mutex_);
  return adapterPath_;
}

void WatchedHidSystem::SawUpdateMode(std::string_view path) {
  std::lock_guard lock(mutex_);
  adapterPath_ = path;
}

}  // namespace quillon::cli
