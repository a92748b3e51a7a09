#include "platform/win32/hid_device.h"

#include <cstdio>

#include "platform/win32/bounded_io.h"
#include "platform/win32/error_text.h"
#include "platform/win32/location_path.h"

namespace quillon {
namespace {

constexpr auto kReportWaitMs = static_cast<DWORD>(kReportWaitLimit.count());
constexpr char kShortTransfer[] = "a transfer of other than one whole report";

}  // namespace

Win32HidDevice::Win32HidDevice(std::shared_ptr<const HidApi> api, UniqueFile file, DWORD openError,
                               std::string path)
    : api_(std::move(api)), file_(std::move(file)), path_(std::move(path)) {
  if (!file_) {
    failedCall_ = "CreateFileA";
    error_ = openError;
    return;
  }
  transferDone_ = MakeTransferEvent();
  if (!transferDone_) Keep("CreateEventA", false);
}

std::string_view Win32HidDevice::Port() const {
  if (!portRead_) {
    portRead_ = true;
    port_ = LocationPathOfInterface(*api_, path_);
  }
  return port_;
}

bool Win32HidDevice::Keep(const char* call, bool succeeded) {
  if (!succeeded) {
    failedCall_ = call;
    error_ = GetLastError();
  }
  return succeeded;
}

bool Win32HidDevice::Keep(const TransferResult& transfer) {
  if (!transfer) {
    failedCall_ = transfer.failedCall;
    error_ = transfer.error;
  }
  return static_cast<bool>(transfer);
}

bool Win32HidDevice::WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) {
  return file_ && transferDone_ &&
         KeepWhole(BoundedWrite(file_.get(), transferDone_.get(), report, kReportWaitMs));
}

bool Win32HidDevice::ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) {
  return file_ && transferDone_ &&
         KeepWhole(BoundedRead(file_.get(), transferDone_.get(), report, kReportWaitMs));
}

bool Win32HidDevice::KeepWhole(TransferResult transfer) {
  // A device whose reports are not of the protocol's length has part of a
  // command cut off, or leaves part of an answer unset: the transfer failed.
  if (transfer && transfer.moved != protocol::kReportSize)
    transfer = {transfer.moved, kShortTransfer, ERROR_BAD_LENGTH};
  return Keep(transfer);
}

void Win32HidDevice::DiscardQueuedInput() {
  // Some HID stacks refuse the flush (Wine's class driver does); the reads
  // that wait for the input to settle drop those reports then. A stack that
  // refused it once refuses it every time: asking again would be a round
  // trip through the stack for nothing.
  if (file_ && !flushRefused_) flushRefused_ = api_->flushQueue(file_.get()) == FALSE;
}

bool Win32HidDevice::DropNextInput(std::chrono::milliseconds wait) {
  Report dropped;
  return file_ && transferDone_ &&
         BoundedRead(file_.get(), transferDone_.get(), dropped, static_cast<DWORD>(wait.count()));
}

std::string Win32HidDevice::DescribeLastFailure() const {
  if (!failedCall_) return {};
  char described[320];
  std::snprintf(described, sizeof described, "%s: %s", failedCall_, DescribeError(error_).data());
  return described;
}

bool Win32HidDevice::GetAttributes(HidAttributes& attributes) {
  if (!file_) return false;
  HIDD_ATTRIBUTES hid{};
  hid.Size = sizeof hid;
  if (!Keep("HidD_GetAttributes", api_->getAttributes(file_.get(), &hid) != FALSE)) return false;
  attributes.vendorId = hid.VendorID;
  attributes.productId = hid.ProductID;
  return true;
}

bool Win32HidDevice::GetIndexedString(std::uint8_t index, std::span<std::uint8_t> buffer) {
  if (!file_) return false;
  return Keep("HidD_GetIndexedString",
              api_->getIndexedString(file_.get(), index, buffer.data(),
                                     static_cast<ULONG>(buffer.size())) != FALSE);
}

}  // namespace quillon
