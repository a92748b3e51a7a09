#pragma once
// The HID system as the scanner sees it, with what the tool needs to know
// about the adapter: which update-mode interface was found, and whether a
// normal-mode adapter was asked to restart. Once the adapter has been sent
// the reset command the tool leaves it alone: no more string requests
// reach a normal-mode adapter, so that an adapter restarting into its new
// firmware is not sent back into update mode.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "discovery/hid_system.h"

namespace quillon::cli {

class WatchedHidSystem final : public HidSystem {
 public:
  explicit WatchedHidSystem(HidSystem& system) : system_(system) {}

  std::unique_ptr<HidDevice> OpenInterface(unsigned index) override;
  void Sleep(std::chrono::milliseconds duration) override { system_.Sleep(duration); }

  // The path of the update-mode interface the scanner saw last.
  std::string AdapterPath() const;
  bool NormalModeRequestSent() const { return normalModeRequestSent_.load(); }
  // The adapter got its reset command: string requests stop here.
  void LeaveAdapterAlone() { leftAlone_.store(true); }

 private:
  friend class WatchedDevice;
  void SawUpdateMode(std::string_view path);

  HidSystem& system_;
  mutable std::mutex mutex_;
  std::string adapterPath_;
  std::atomic<bool> normalModeRequestSent_{false};
  std::atomic<bool> leftAlone_{false};
};

}  // namespace quillon::cli
