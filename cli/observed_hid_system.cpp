/*
 * Wraps each device the scanner opens so that its calls go on to the real device and are also
 * watched. Written reports go to the watcher, and update- or normal-mode attributes update the
 * adapter path and the sets of adapters seen. String requests set the normal-mode flag and are
 * refused once LeaveAdapterAlone was called. OpenInterface numbers the handles and treats index 0
 * as the start of an enumeration and a null device as its end, where adapters not seen again are
 * recorded as removed. The mutex guards the path, counter and sets; the two flags are atomics.
 */
#include "cli/observed_hid_system.h"

#include "discovery/adapter_identity.h"

namespace quillon::cli {

class ObservedDevice final : public HidDevice {
 public:
  ObservedDevice(std::unique_ptr<HidDevice> device, ObservedHidSystem& system, unsigned number)
      : device_(std::move(device)), system_(system), number_(number) {}

  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) override {
    const bool written = device_->WriteReport(report);
    if (system_.record_) system_.record_->Written(number_, report, written);
    // The watcher hears only reports that were written; the record also gets the failed ones.
    if (written) system_.watcher_.ReportSent(report);
    return written;
  }
  bool ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) override {
    const bool read = device_->ReadReport(report);
    // A failed read hands the record null instead of the buffer, so its contents are not recorded.
    if (system_.record_) system_.record_->Read(number_, read ? report.data() : nullptr, read);
    return read;
  }
  void DiscardQueuedInput() override { device_->DiscardQueuedInput(); }
  bool DropNextInput(std::chrono::milliseconds wait) override {
    return device_->DropNextInput(wait);
  }
  std::chrono::milliseconds InputSettleTime() const override { return device_->InputSettleTime(); }
  std::string DescribeLastFailure() const override { return device_->DescribeLastFailure(); }
  bool GetAttributes(HidAttributes& attributes) override {
    if (!device_->GetAttributes(attributes)) return false;
    const bool updateMode = IsUpdateMode(attributes);
    if (updateMode || IsNormalMode(attributes))
      system_.SawAdapter(device_->Path(), attributes, updateMode);
    return true;
  }
  bool GetIndexedString(std::uint8_t index, std::span<std::uint8_t> buffer) override {
    // Refused before the request reaches the device, so a restarting adapter gets no string
    // request; normalModeRequestSent_ is then not set either.
    if (system_.leftAlone_.load()) return false;
    system_.normalModeRequestSent_.store(true);
    const bool answered = device_->GetIndexedString(index, buffer);
    if (system_.record_) system_.record_->StringRequest(number_, index, buffer.size(), answered);
    return answered;
  }
  std::string_view Path() const override { return device_->Path(); }
  std::string_view Port() const override { return device_->Port(); }

 private:
  const std::unique_ptr<HidDevice> device_;
  ObservedHidSystem& system_;
  const unsigned number_;
};

std::unique_ptr<HidDevice> ObservedHidSystem::OpenInterface(unsigned index) {
  // Index 0 starts a new enumeration, so the set of adapters seen in it starts empty.
  if (index == 0) {
    std::lock_guard lock(mutex_);
    seenNow_.clear();
  }
  std::unique_ptr<HidDevice> device = system_.OpenInterface(index);
  if (!device) {
    // Null from the system ends the enumeration. Removals are worked out only here, so an
    // enumeration stopped early records arrivals only.
    EnumerationComplete();
    return nullptr;
  }
  unsigned number;
  {
    std::lock_guard lock(mutex_);
    // Handle numbers start at 1 and count every handle this system opened.
    number = ++handlesOpened_;
  }
  return std::make_unique<ObservedDevice>(std::move(device), *this, number);
}

std::string ObservedHidSystem::AdapterPath() const {
  std::lock_guard lock(mutex_);
  return adapterPath_;
}

void ObservedHidSystem::SawAdapter(std::string_view path, const HidAttributes& ids,
                                   bool updateMode) {
  std::lock_guard lock(mutex_);
  // Only update-mode sightings move the adapter path, and the last one seen wins.
  if (updateMode) adapterPath_ = path;
  const Seen seen{std::string(path), ids, updateMode};
  seenNow_.insert(seen);
  // An arrival is recorded only when present_ did not already hold an equal Seen; Seen compares
  // path and ids but not mode.
  if (present_.insert(seen).second && record_) record_->Arrival(seen.path, ids, updateMode);
}

void ObservedHidSystem::EnumerationComplete() {
  std::lock_guard lock(mutex_);
  for (const Seen& gone : present_)
    if (!seenNow_.contains(gone) && record_) record_->Removal(gone.path, gone.ids, gone.updateMode);
  present_ = seenNow_;
}

}  // namespace quillon::cli
