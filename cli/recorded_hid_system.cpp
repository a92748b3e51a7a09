/*
 * Wraps each device opened through RecordedHidSystem so that reports and string requests go on to
 * the real device and then into the record under the handle's number. Attributes of update- or
 * normal-mode adapters feed the arrival and removal bookkeeping. OpenInterface clears this
 * enumeration's set at index 0. When the system returns null, it records each present adapter that
 * was not seen again as gone and then makes the new set the present one. Unlike the observed
 * system, this one never refuses string requests, and it always has a record.
 */
#include "cli/recorded_hid_system.h"

#include "discovery/adapter_identity.h"
#include "cli/passed_on_device.h"

namespace quillon::cli {

class RecordedDevice final : public PassedOnDevice {
 public:
  RecordedDevice(std::unique_ptr<HidDevice> device, RecordedHidSystem& system, unsigned number)
      : PassedOnDevice(std::move(device)), system_(system), number_(number) {}

  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) override {
    const bool written = Inner().WriteReport(report);
    system_.record_.Written(number_, report, written);
    return written;
  }
  bool ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) override {
    const bool read = Inner().ReadReport(report);
    // A failed read passes null, so the buffer's contents are not recorded.
    system_.record_.Read(number_, read ? report.data() : nullptr, read);
    return read;
  }
  bool GetAttributes(HidAttributes& attributes) override {
    if (!Inner().GetAttributes(attributes)) return false;
    const bool updateMode = IsUpdateMode(attributes);
    if (updateMode || IsNormalMode(attributes))
      system_.SawAdapter(Inner().Path(), attributes, updateMode);
    return true;
  }
  bool GetIndexedString(std::uint8_t index, std::span<std::uint8_t> buffer) override {
    const bool answered = Inner().GetIndexedString(index, buffer);
    // The record gets the requested index and buffer size, not the string that came back.
    system_.record_.StringRequest(number_, index, buffer.size(), answered);
    return answered;
  }

 private:
  RecordedHidSystem& system_;
  const unsigned number_;
};

std::unique_ptr<HidDevice> RecordedHidSystem::OpenInterface(unsigned index) {
  if (index == 0) {
    std::lock_guard lock(mutex_);
    seenNow_.clear();
  }
  std::unique_ptr<HidDevice> device = system_.OpenInterface(index);
  if (!device) {
    EnumerationComplete();
    return nullptr;
  }
  unsigned number;
  {
    std::lock_guard lock(mutex_);
    // Numbers start at 1 and follow the order the handles were opened.
    number = ++handlesOpened_;
  }
  return std::make_unique<RecordedDevice>(std::move(device), *this, number);
}

void RecordedHidSystem::SawAdapter(std::string_view path, const HidAttributes& ids,
                                   bool updateMode) {
  std::lock_guard lock(mutex_);
  const Seen seen{std::string(path), ids, updateMode};
  seenNow_.insert(seen);
  // insert fails for a Seen equal in path and ids, so a second sighting, in this enumeration or a
  // later one, records no arrival. A change of mode alone records none either.
  if (present_.insert(seen).second) record_.Arrival(seen.path, ids, updateMode);
}

void RecordedHidSystem::EnumerationComplete() {
  std::lock_guard lock(mutex_);
  for (const Seen& gone : present_)
    if (!seenNow_.contains(gone)) record_.Removal(gone.path, gone.ids, gone.updateMode);
  present_ = seenNow_;
}

}  // namespace quillon::cli
