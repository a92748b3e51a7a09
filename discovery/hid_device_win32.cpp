/*
 * Implements the HID calls on the interface's handle. Reports go through bounded overlapped I/O
 * and attributes and strings through the loaded HID functions. Each call fails at once when the
 * open left no handle.
 */
#include "hid_device_win32.h"

#include "bounded_io_win32.h"

namespace quillon {
namespace {

constexpr auto kReportWaitMs = static_cast<DWORD>(kReportWaitLimit.count());

}  // namespace

bool Win32HidDevice::WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) {
  // Success needs only that the bounded write ended in time without error.
  return file_ && BoundedWrite(file_.get(), report, kReportWaitMs).has_value();
}

bool Win32HidDevice::ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) {
  return file_ && BoundedRead(file_.get(), report, kReportWaitMs).has_value();
}

bool Win32HidDevice::GetAttributes(HidAttributes& attributes) {
  if (!file_) return false;
  HIDD_ATTRIBUTES hid{};
  // The HID API reads Size before it fills the structure.
  hid.Size = sizeof hid;
  if (!api_->getAttributes(file_.get(), &hid)) return false;
  attributes.vendorId = hid.VendorID;
  attributes.productId = hid.ProductID;
  return true;
}

bool Win32HidDevice::GetIndexedString(std::uint8_t index, std::span<std::uint8_t> buffer) {
  if (!file_) return false;
  return api_->getIndexedString(file_.get(), index, buffer.data(),
                                static_cast<ULONG>(buffer.size())) != FALSE;
}

}  // namespace quillon
