#include "platform/linux/hid_device.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/linux/bounded_io.h"

namespace quillon {
namespace {

// The adapter numbers no reports: hidraw takes a write whose first byte is
// report ID 0 and sends the 64 bytes after it, and a read gives the 64 bytes
// of the input report without a report-ID byte.
constexpr std::size_t kInputReportSize = protocol::kReportSize - 1;

// hidraw keeps up to 64 input reports per open file.
constexpr int kHidrawQueueLength = 64;

// HidD_GetIndexedString reaches a USB device, as far as Windows documents
// it, as GET_DESCRIPTOR(STRING) for that index in US English.
constexpr std::uint16_t kStringLanguage = 0x0409;

std::string Reason(int error) {
  if (error == ETIMEDOUT)
    return "no answer within " + std::to_string(kReportWaitLimit.count()) + " ms";
  if (error == EPIPE) return "the device reported an error or is gone";
  return std::strerror(error);
}

}  // namespace

LinuxHidDevice::LinuxHidDevice(HidrawInterface interface, UniqueFd file, int openError,
                               std::shared_ptr<const UsbLibrary> usb,
                               std::shared_ptr<DeniedNodeLog> denied)
    : interface_(std::move(interface)),
      file_(std::move(file)),
      usb_(std::move(usb)),
      denied_(std::move(denied)) {
  if (!file_) Keep("open", interface_.node, openError);
}

bool LinuxHidDevice::Keep(const char* call, const std::string& node, int error) {
  if (error != 0) lastFailure_ = std::string(call) + " " + node + ": " + Reason(error);
  return error == 0;
}

bool LinuxHidDevice::Keep(const std::string& node, const TransferResult& transfer) {
  return transfer ? true : Keep(transfer.failedCall, node, transfer.error);
}

bool LinuxHidDevice::WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) {
  // hidraw always reports itself writable; the kernel bounds the transfer
  // to the device itself.
  return file_ && Keep(interface_.node, BoundedWrite(file_.get(), report, kReportWaitLimit));
}

bool LinuxHidDevice::ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) {
  if (!file_) return false;
  std::array<std::uint8_t, kInputReportSize> input{};
  if (!Keep(interface_.node, BoundedRead(file_.get(), input, kReportWaitLimit))) return false;
  report[0] = protocol::kReportId;
  std::ranges::copy(input, report.begin() + 1);
  return true;
}

void LinuxHidDevice::DiscardQueuedInput() {
  if (!file_) return;
  std::array<std::uint8_t, kInputReportSize> stale;
  // Bounded, so that a device that never stops sending cannot hold the
  // command here. A failing read leaves only what the next one will tell.
  for (int i = 0; i < kHidrawQueueLength && ReadableNow(file_.get()); ++i)
    if (::read(file_.get(), stale.data(), stale.size()) < 0) return;
}

bool LinuxHidDevice::DropNextInput(std::chrono::milliseconds wait) {
  std::array<std::uint8_t, kInputReportSize> dropped;
  return file_ && BoundedRead(file_.get(), dropped, wait);
}

bool LinuxHidDevice::GetAttributes(HidAttributes& attributes) {
  if (!file_) return false;
  attributes = interface_.ids;
  return true;
}

bool LinuxHidDevice::GetIndexedString(std::uint8_t index, std::span<std::uint8_t> buffer) {
  if (!file_) return false;
  if (interface_.usbNode.empty()) return Keep("libusb_open", interface_.node, ENODEV);
  if (!control_) {
    int openError = 0;
    control_ = UsbDeviceControl::Open(usb_, interface_.usb, openError);
    if (!control_) {
      denied_->OpenFailed(interface_, interface_.usbNode, openError);
      return Keep("libusb_open", interface_.usbNode, openError ? openError : EIO);
    }
    denied_->Opened(interface_.usbNode);
  }
  return Keep(
      "libusb_control_transfer", interface_.usbNode,
      control_->GetStringDescriptor(index, kStringLanguage, buffer, kReportWaitLimit) ? 0 : EIO);
}

}  // namespace quillon
