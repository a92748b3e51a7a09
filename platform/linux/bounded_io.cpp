#include "platform/linux/bounded_io.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quillon {
namespace {

using Clock = std::chrono::steady_clock;

// Nothing when the descriptor is ready for `events`; otherwise why not.
TransferResult WaitUntilReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // Rounded up, so that no wait ends before its deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready < 0) {
      // A signal (the user's Ctrl-C) only shortens the wait, never ends it.
      if (errno == EINTR) continue;
      return {0, "poll", errno};
    }
    if (ready == 0) return {0, "poll", ETIMEDOUT};
    if (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) return {0, "poll", EPIPE};
    return {};
  }
}

template <typename Transfer>
TransferResult Bounded(int fd, short events, const char* call, std::chrono::milliseconds limit,
                       Transfer transfer) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    if (TransferResult waited = WaitUntilReady(fd, events, deadline); !waited) return waited;
    const ssize_t moved = transfer();
    if (moved >= 0) return {static_cast<std::size_t>(moved)};
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return {0, call, errno};
    // Ready, yet nothing for this descriptor after all: wait on, but not
    // past the limit, however often poll says ready.
    if (Clock::now() >= deadline) return {0, "poll", ETIMEDOUT};
  }
}

}  // namespace

TransferResult BoundedRead(int fd, std::span<std::uint8_t> buffer,
                           std::chrono::milliseconds limit) {
  return Bounded(fd, POLLIN, "read", limit,
                 [&] { return ::read(fd, buffer.data(), buffer.size()); });
}

TransferResult BoundedWrite(int fd, std::span<const std::uint8_t> data,
                            std::chrono::milliseconds limit) {
  return Bounded(fd, POLLOUT, "write", limit,
                 [&] { return ::write(fd, data.data(), data.size()); });
}

bool ReadableNow(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0;
}

}  // namespace quillon
