#pragma once
// The HID system with the session written to a record: every report and
// string request on the handles it opens, numbered in the order they were
// opened, and every arrival and removal of an adapter an enumeration saw.

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "cli/session_record.h"
#include "discovery/hid_system.h"

namespace quillon::cli {

class RecordedHidSystem final : public HidSystem {
 public:
  RecordedHidSystem(HidSystem& system, SessionRecord& record) : system_(system), record_(record) {}

  std::unique_ptr<HidDevice> OpenInterface(unsigned index) override;
  void Sleep(std::chrono::milliseconds duration) override { system_.Sleep(duration); }

 private:
  friend class RecordedDevice;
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
  SessionRecord& record_;
  std::mutex mutex_;
  unsigned handlesOpened_ = 0;
  // Adapters present after the last whole enumeration and those seen in
  // this one (an enumeration that ends at a normal-mode request sees only
  // part of the interfaces, so it tells arrivals only).
  std::set<Seen> present_;
  std::set<Seen> seenNow_;
};

}  // namespace quillon::cli
