#pragma once
// The HID system as the scanner sees it, with every device it opens watched
// for the tool: which update-mode interface was found, each report that
// reached the adapter, and the normal-mode request; and, when the session
// is recorded, every report and string request on the adapter's handles
// and every arrival and removal of an adapter. Once the adapter has
// been sent the reset command the tool leaves it alone: no more string
// requests reach a normal-mode adapter, so that an adapter restarting into
// its new firmware is not sent back into update mode.

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "cli/session_record.h"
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
  // `record` may be null.
  ObservedHidSystem(HidSystem& system, DeviceWatcher& watcher, SessionRecord* record = nullptr)
      : system_(system), watcher_(watcher), record_(record) {}

  std::unique_ptr<HidDevice> OpenInterface(unsigned index) override;
  void Sleep(std::chrono::milliseconds duration) override { system_.Sleep(duration); }

  // The path of the update-mode interface the scanner saw last.
  std::string AdapterPath() const;
  bool NormalModeRequestSent() const { return normalModeRequestSent_.load(); }
  // The adapter got its reset command: string requests stop here.
  void LeaveAdapterAlone() { leftAlone_.store(true); }

 private:
  friend class ObservedDevice;
  // An adapter, as the record tells arrivals and removals apart.
  struct Seen {
    std::string path;
    HidAttributes ids;
    bool updateMode;
    auto operator<=>(const Seen& other) const {
      return std::tie(path, ids.vendorId, ids.productId) <=>
             std::tie(other.path, other.ids.vendorId, other.ids.productId);
    }
    bool operator==(const Seen& other) const { return (*this <=> other) == 0; }
  };
  void SawAdapter(std::string_view path, const HidAttributes& ids, bool updateMode);
  // An enumeration ran to its end: what it did not see is gone.
  void EnumerationComplete();

  HidSystem& system_;
  DeviceWatcher& watcher_;
  SessionRecord* const record_;
  mutable std::mutex mutex_;
  std::string adapterPath_;
  unsigned handlesOpened_ = 0;
  // Adapters present after the last whole enumeration and those seen in
  // this one (an enumeration that ends at a normal-mode request sees only
  // part of the interfaces, so it tells arrivals only).
  std::set<Seen> present_;
  std::set<Seen> seenNow_;
  std::atomic<bool> normalModeRequestSent_{false};
  std::atomic<bool> leftAlone_{false};
};

}  // namespace quillon::cli
