#pragma once
// One hidraw interface, opened read-write and non-blocking. An interface
// whose open failed holds no descriptor, and every call on it fails. Like
// errno, the device keeps the call that failed last and why.

#include <chrono>
#include <memory>
#include <string>

#include "platform/linux/bounded_io.h"
#include "platform/linux/denied_nodes.h"
#include "discovery/hid_system.h"
#include "platform/linux/hidraw_interfaces.h"
#include "platform/linux/unique_handle.h"
#include "platform/linux/usb_control.h"

namespace quillon {

class LinuxHidDevice final : public HidDevice {
 public:
  // `openError` is open()'s errno when `file` is empty; `inputPollInterval`
  // how often the host polls its input, zero when unknown.
  LinuxHidDevice(HidrawInterface interface, UniqueFd file, int openError,
                 std::chrono::microseconds inputPollInterval, std::shared_ptr<const UsbLibrary> usb,
                 std::shared_ptr<DeniedNodeLog> denied);

  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) override;
  bool ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) override;
  void DiscardQueuedInput() override;
  bool DropNextInput(std::chrono::milliseconds wait) override;
  std::chrono::milliseconds InputSettleTime() const override { return settleTime_; }
  std::string DescribeLastFailure() const override { return lastFailure_; }
  bool GetAttributes(HidAttributes& attributes) override;
  bool GetIndexedString(std::uint8_t index, std::span<std::uint8_t> buffer) override;
  std::string_view Path() const override { return interface_.node; }
  std::string_view Port() const override { return interface_.port; }

 private:
  // Keep the failure, if it is one, and pass the outcome on.
  bool Keep(const char* call, const std::string& node, int error);
  // Keep a failed transfer; one of other than `whole` bytes failed too.
  bool KeepWhole(const char* call, const TransferResult& transfer, std::size_t whole);

  const HidrawInterface interface_;
  const UniqueFd file_;
  const std::shared_ptr<const UsbLibrary> usb_;
  const std::shared_ptr<DeniedNodeLog> denied_;
  const std::chrono::milliseconds settleTime_;
  // The USB device, opened at the first string request.
  std::unique_ptr<UsbDeviceControl> control_;
  std::string lastFailure_;
};

}  // namespace quillon
