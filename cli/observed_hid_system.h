#pragma once
// The HID system as the scanner sees it, with every device it opens watched
// for the tool: which update-mode interface was found, each report that
// reached the adapter, and the normal-mode request. Once the adapter has
// been sent the reset command the tool leaves it alone: no more string
// requests reach a normal-mode adapter, so that an adapter restarting into
// its new firmware is not sent back into update mode.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "discovery/hid_system.h"

namespace quillon::cli {

class DeviceWatcher {
 public:
  // On the thread that wrote the report.
  virtual void ReportSent(std::span<const std::uint8_t, protocol::kReportSize> report) = 0;

 protected:
  ~DeviceWatcher() = default;
};

class ObservedHidSystem final : public HidSystem {
 public:
  ObservedHidSystem(HidSystem& system, DeviceWatcher& watcher)
      : system_(system), watcher_(watcher) {}

  std::unique_ptr<HidDevice> OpenInterface(unsigned index) override;
  void Sleep(std::chrono::milliseconds duration) override { system_.Sleep(duration); }

  // The path of the update-mode interface the scanner saw last.
  std::string AdapterPath() const;
  bool NormalModeRequestSent() const { return normalModeRequestSent_.load(); }
  // The adapter got its reset command: string requests stop here.
  void LeaveAdapterAlone() { leftAlone_.store(true); }

 private:
  friend class ObservedDevice;
  void SawUpdateMode(std::string_view path);

  HidSystem& system_;
  DeviceWatcher& watcher_;
  mutable std::mutex mutex_;
  std::string adapterPath_;
  std::atomic<bool> normalModeRequestSent_{false};
  std::atomic<bool> leftAlone_{false};
};

}  // namespace quillon::cli
