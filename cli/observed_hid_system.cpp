#include "cli/observed_hid_system.h"

#include "discovery/adapter_identity.h"

namespace quillon::cli {

class ObservedDevice final : public HidDevice {
 public:
  ObservedDevice(std::unique_ptr<HidDevice> device, ObservedHidSystem& system)
      : device_(std::move(device)), system_(system) {}

  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) override {
    if (!device_->WriteReport(report)) return false;
    system_.watcher_.ReportSent(report);
    return true;
  }
  bool ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) override {
    return device_->ReadReport(report);
  }
  void DiscardQueuedInput() override { device_->DiscardQueuedInput(); }
  bool DropNextInput(std::chrono::milliseconds wait) override {
    return device_->DropNextInput(wait);
  }
  std::string DescribeLastFailure() const override { return device_->DescribeLastFailure(); }
  bool GetAttributes(HidAttributes& attributes) override {
    if (!device_->GetAttributes(attributes)) return false;
    if (IsUpdateMode(attributes)) system_.SawUpdateMode(device_->Path());
    return true;
  }
  bool GetIndexedString(std::uint8_t index, std::span<std::uint8_t> buffer) override {
    if (system_.leftAlone_.load()) return false;
    system_.normalModeRequestSent_.store(true);
    return device_->GetIndexedString(index, buffer);
  }
  std::string_view Path() const override { return device_->Path(); }

 private:
  const std::unique_ptr<HidDevice> device_;
  ObservedHidSystem& system_;
};

std::unique_ptr<HidDevice> ObservedHidSystem::OpenInterface(unsigned index) {
  std::unique_ptr<HidDevice> device = system_.OpenInterface(index);
  if (!device) return nullptr;
  return std::make_unique<ObservedDevice>(std::move(device), *this);
}

std::string ObservedHidSystem::AdapterPath() const {
  std::lock_guard lock(mutex_);
  return adapterPath_;
}

void ObservedHidSystem::SawUpdateMode(std::string_view path) {
  std::lock_guard lock(mutex_);
  adapterPath_ = path;
}

}  // namespace quillon::cli
