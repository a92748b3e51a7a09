#pragma once
// One read or write on a non-blocking descriptor, waiting with poll() at
// most a given time for the descriptor to be ready.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quillon {

// How a transfer ended: the bytes moved, or the call that failed and its
// errno (ETIMEDOUT when the wait ran out, EPIPE when poll reported an error
// or hang-up).
struct TransferResult {
  std::size_t moved = 0;
  const char* failedCall = nullptr;
  int error = 0;

  explicit operator bool() const { return failedCall == nullptr; }
};

TransferResult BoundedRead(int fd, std::span<std::uint8_t> buffer, std::chrono::milliseconds limit);
TransferResult BoundedWrite(int fd, std::span<const std::uint8_t> data,
                            std::chrono::milliseconds limit);

// True when a read would not wait: data, an error or a hang-up is there.
bool ReadableNow(int fd);

}  // namespace quillon
