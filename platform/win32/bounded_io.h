#pragma once
// One overlapped read or write on a handle opened for overlapped I/O,
// waiting a bounded time for it. When the wait runs out the operation is
// cancelled and its cancellation awaited, so the system never touches the
// caller's buffer after the call returns; one that ended meanwhile counts as
// done.

#include <windows.h>

#include <cstdint>
#include <span>

#include "platform/win32/unique_handle.h"

namespace quillon {

// How a transfer ended: the bytes moved, or the call that failed and the
// error it gave (ERROR_TIMEOUT when the wait ran out).
struct TransferResult {
  DWORD moved = 0;
  const char* failedCall = nullptr;
  DWORD error = ERROR_SUCCESS;

  explicit operator bool() const { return failedCall == nullptr; }
};

// The event a handle's transfers wait on: one per handle, reset by every
// transfer that starts.
UniqueEvent MakeTransferEvent();

TransferResult BoundedRead(HANDLE file, HANDLE done, std::span<std::uint8_t> buffer, DWORD waitMs);
TransferResult BoundedWrite(HANDLE file, HANDLE done, std::span<const std::uint8_t> data,
                            DWORD waitMs);

}  // namespace quillon
