#pragma once
// A device that passes every call on to the one it wraps: the base of the
// tool's watched and recorded devices, which override what they look at.

#include <memory>

#include "discovery/hid_system.h"

namespace quillon::cli {

class PassedOnDevice : public HidDevice {
 public:
  explicit PassedOnDevice(std::unique_ptr<HidDevice> device) : device_(std::move(device)) {}

  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) override {
    return device_->WriteReport(report);
  }
  bool ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) override {
    return device_->ReadReport(report);
  }
  void DiscardQueuedInput() override { device_->DiscardQueuedInput(); }
  bool DropNextInput(std::chrono::milliseconds wait) override {
    return device_->DropNextInput(wait);
  }
  std::chrono::milliseconds InputSettleTime() const override { return device_->InputSettleTime(); }
  std::string DescribeLastFailure() const override { return device_->DescribeLastFailure(); }
  bool GetAttributes(HidAttributes& attributes) override {
    return device_->GetAttributes(attributes);
  }
  bool GetIndexedString(std::uint8_t index, std::span<std::uint8_t> buffer) override {
    return device_->GetIndexedString(index, buffer);
  }
  std::string_view Path() const override { return device_->Path(); }
  std::string_view Port() const override { return device_->Port(); }

 protected:
  HidDevice& Inner() const { return *device_; }

 private:
  const std::unique_ptr<HidDevice> device_;
};

}  // namespace quillon::cli
