#pragma once
// One overlapped read or write on a handle opened for overlapped I/O,
// waiting a bounded time for it. When the wait runs out the operation is
// cancelled and its cancellation awaited, so the system never touches the
// caller's buffer after the call returns.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>

namespace quillon {

// The bytes moved; nothing when the transfer failed or did not end in time.
std::optional<DWORD> BoundedRead(HANDLE file, std::span<std::uint8_t> buffer, DWORD waitMs);
std::optional<DWORD> BoundedWrite(HANDLE file, std::span<const std::uint8_t> data, DWORD waitMs);

}  // namespace quillon
