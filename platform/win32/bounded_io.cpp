#include "platform/win32/bounded_io.h"

namespace quillon {
namespace {

TransferResult Failed(const char* call, DWORD error) { return {0, call, error}; }

template <typename Start>
TransferResult BoundedTransfer(HANDLE file, HANDLE done, DWORD waitMs, const char* call,
                               Start start) {
  if (!done) return Failed("CreateEventA", ERROR_INVALID_HANDLE);
  OVERLAPPED overlapped{};
  // The system resets the event when the transfer starts.
  overlapped.hEvent = done;
  if (!start(overlapped) && GetLastError() != ERROR_IO_PENDING) return Failed(call, GetLastError());

  DWORD moved = 0;
  if (WaitForSingleObject(done, waitMs) != WAIT_OBJECT_0) {
    CancelIoEx(file, &overlapped);
    // A transfer that ended before the cancellation reached it has moved
    // its bytes: a report read then is not lost, a write taken is not failed.
    if (GetOverlappedResult(file, &overlapped, &moved, TRUE)) return {moved};
    return Failed(call, ERROR_TIMEOUT);
  }
  if (!GetOverlappedResult(file, &overlapped, &moved, FALSE)) return Failed(call, GetLastError());
  return {moved};
}

}  // namespace

UniqueEvent MakeTransferEvent() { return UniqueEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr)); }

TransferResult BoundedRead(HANDLE file, HANDLE done, std::span<std::uint8_t> buffer, DWORD waitMs) {
  return BoundedTransfer(file, done, waitMs, "ReadFile", [&](OVERLAPPED& overlapped) {
    return ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &overlapped);
  });
}

TransferResult BoundedWrite(HANDLE file, HANDLE done, std::span<const std::uint8_t> data,
                            DWORD waitMs) {
  return BoundedTransfer(file, done, waitMs, "WriteFile", [&](OVERLAPPED& overlapped) {
    return WriteFile(file, data.data(), static_cast<DWORD>(data.size()), nullptr, &overlapped);
  });
}

}  // namespace quillon
