#include "hid_device_win32.h"

#include <chrono>

namespace quillon {
namespace {

// Starts one overlapped operation and waits at most the report wait limit
// for it. When the wait runs out the operation is cancelled and its
// cancellation awaited, so the system never touches the caller's buffer
// after this returns.
template <typename Start>
bool BoundedTransfer(HANDLE file, Start start) {
  UniqueHandle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!done) return false;
  OVERLAPPED overlapped{};
  overlapped.hEvent = done.get();
  if (!start(overlapped) && GetLastError() != ERROR_IO_PENDING) return false;

  DWORD moved = 0;
  const auto limit = static_cast<DWORD>(kReportWaitLimit.count());
  if (WaitForSingleObject(done.get(), limit) != WAIT_OBJECT_0) {
    CancelIoEx(file, &overlapped);
    GetOverlappedResult(file, &overlapped, &moved, TRUE);
    return false;
  }
  return GetOverlappedResult(file, &overlapped, &moved, FALSE) != FALSE;
}

}  // namespace

bool Win32HidDevice::WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) {
  if (!file_) return false;
  return BoundedTransfer(file_.get(), [&](OVERLAPPED& overlapped) {
    return WriteFile(file_.get(), report.data(), report.size(), nullptr, &overlapped);
  });
}

bool Win32HidDevice::ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) {
  if (!file_) return false;
  return BoundedTransfer(file_.get(), [&](OVERLAPPED& overlapped) {
    return ReadFile(file_.get(), report.data(), report.size(), nullptr, &overlapped);
  });
}

bool Win32HidDevice::GetAttributes(HidAttributes& attributes) {
  if (!file_) return false;
  HIDD_ATTRIBUTES hid{};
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
