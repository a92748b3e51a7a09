/*
 * Both transfers share one path: a fresh event in an OVERLAPPED, the read or write started against
 * it, then a bounded wait. A timeout cancels the transfer and then waits for the cancellation.
 */
#include "bounded_io_win32.h"

#include "win32_handle.h"

namespace quillon {
namespace {

template <typename Start>
std::optional<DWORD> BoundedTransfer(HANDLE file, DWORD waitMs, Start start) {
  UniqueHandle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!done) return std::nullopt;
  OVERLAPPED overlapped{};
  overlapped.hEvent = done.get();
  // A false start with ERROR_IO_PENDING is the normal queued case; any other false start fails at
  // once.
  if (!start(overlapped) && GetLastError() != ERROR_IO_PENDING) return std::nullopt;

  DWORD moved = 0;
  if (WaitForSingleObject(done.get(), waitMs) != WAIT_OBJECT_0) {
    CancelIoEx(file, &overlapped);
    // TRUE blocks until the cancelled transfer has ended, because the OVERLAPPED and event live in
    // this frame.
    GetOverlappedResult(file, &overlapped, &moved, TRUE);
    return std::nullopt;
  }
  if (!GetOverlappedResult(file, &overlapped, &moved, FALSE)) return std::nullopt;
  return moved;
}

}  // namespace

std::optional<DWORD> BoundedRead(HANDLE file, std::span<std::uint8_t> buffer, DWORD waitMs) {
  return BoundedTransfer(file, waitMs, [&](OVERLAPPED& overlapped) {
    return ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &overlapped);
  });
}

std::optional<DWORD> BoundedWrite(HANDLE file, std::span<const std::uint8_t> data, DWORD waitMs) {
  return BoundedTransfer(file, waitMs, [&](OVERLAPPED& overlapped) {
    return WriteFile(file, data.data(), static_cast<DWORD>(data.size()), nullptr, &overlapped);
  });
}

}  // namespace quillon
