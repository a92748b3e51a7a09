#include "platform/linux/hid_device.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/linux/bounded_io.h"

namespace quillon {
namespace {

// The adapter numbers no reports: hidraw takes a write whose first byte is
// report ID 0 and sends the 64 bytes after it, and a read gives the 64 bytes
// of the input report without a report-ID byte.
constexpr std::size_t kInputReportSize = protocol::kReportSize - 1;

// hidraw hands each input report at the length the device's report
// descriptor gives it, cut to the reader's buffer: one byte more than a
// whole report shows a longer one.
constexpr std::size_t kReadBufferSize = kInputReportSize + 1;

// hidraw keeps at most 63 unread input reports per open file and drops
// newer ones: 64 reads empty any queue.
constexpr int kHidrawQueueLength = 64;

// HidD_GetIndexedString reaches a USB device, as far as Windows documents
// it, as GET_DESCRIPTOR(STRING) for that index in US English.
constexpr std::uint16_t kStringLanguage = 0x0409;

// How long a report the device put in its interrupt IN endpoint before a
// query began may still take to arrive. The polls do not keep a steady
// beat: usbhid submits its next IN transfer only once the last one's
// completion has run, and the controller gives it the next slot of its
// schedule after that, so a report can wait almost two intervals. Then the
// stack carries it to the hidraw queue: within about 1 ms as a rule, but in
// a loaded 2-CPU VM under TCG (dummy_hcd, a GadgetFS device) one report in
// ten took 4 ms and more, one in a hundred 13 ms and more. There, with
// this margin, a report sent 1 ms after an answer slipped past the next
// query's wait in 1 of 60 updates, about as often as with 20 ms (1 of 120),
// and in 3 of 60 with a margin of 5 ms.
constexpr std::chrono::milliseconds kStackDelivery{10};

std::chrono::milliseconds SettleTimeFor(std::chrono::microseconds pollInterval) {
  if (pollInterval <= std::chrono::microseconds::zero()) return kInputSettleTime;
  return std::chrono::ceil<std::chrono::milliseconds>(2 * pollInterval) + kStackDelivery;
}

std::string Reason(const std::string& call, int error) {
  // Only the wait for readiness is the program's own; a transfer that the
  // kernel gave up on took as long as its driver let it.
  if (error == ETIMEDOUT && call == "poll")
    return "no answer within " + std::to_string(kReportWaitLimit.count()) + " ms";
  if (error == ETIMEDOUT)
    return "the kernel's own time limit ran out (" + std::string(std::strerror(error)) + ")";
  if (error == EPIPE) return "the device reported an error or is gone";
  return std::strerror(error);
}

}  // namespace

LinuxHidDevice::LinuxHidDevice(HidrawInterface interface, UniqueFd file, int openError,
                               std::chrono::microseconds inputPollInterval,
                               std::shared_ptr<const UsbLibrary> usb,
                               std::shared_ptr<DeniedNodeLog> denied)
    : interface_(std::move(interface)),
      file_(std::move(file)),
      usb_(std::move(usb)),
      denied_(std::move(denied)),
      settleTime_(SettleTimeFor(inputPollInterval)) {
  if (!file_) Keep("open", interface_.node, openError);
}

bool LinuxHidDevice::Keep(const char* call, const std::string& node, int error) {
  if (error != 0) lastFailure_ = std::string(call) + " " + node + ": " + Reason(call, error);
  return error == 0;
}

bool LinuxHidDevice::KeepWhole(const char* call, const TransferResult& transfer,
                               std::size_t whole) {
  if (!transfer) return Keep(transfer.failedCall, interface_.node, transfer.error);
  if (transfer.moved == whole) return true;
  // A device whose reports are not of the protocol's length has part of a
  // command cut off, or leaves part of an answer unset: the transfer failed.
  const std::string moved = transfer.moved > whole ? "more than " + std::to_string(whole)
                                                   : std::to_string(transfer.moved);
  lastFailure_ = std::string(call) + " " + interface_.node + ": " + moved + " bytes moved, not " +
                 std::to_string(whole) + " (one whole report)";
  return false;
}

bool LinuxHidDevice::WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) {
  // hidraw always reports itself writable; the kernel bounds the transfer
  // to the device itself.
  return file_ &&
         KeepWhole("write", BoundedWrite(file_.get(), report, kReportWaitLimit), report.size());
}

bool LinuxHidDevice::ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) {
  if (!file_) return false;
  std::array<std::uint8_t, kReadBufferSize> input;
  if (!KeepWhole("read", BoundedRead(file_.get(), input, kReportWaitLimit), kInputReportSize))
    return false;
  report[0] = protocol::kReportId;
  std::copy_n(input.begin(), kInputReportSize, report.begin() + 1);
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
