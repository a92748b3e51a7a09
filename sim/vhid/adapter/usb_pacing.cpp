/*
 * Lays simulated USB traffic onto a grid counted from construction: 1 ms frames for output
 * completions, poll intervals for input sends. CompletionOf keeps its last result under frames_.
 * AtNextPoll keeps the last poll under endpoint_ and sleeps while holding it, so concurrent
 * senders leave one per poll, in the order they take the lock.
 */
#include "sim/vhid/adapter/usb_pacing.h"

#include <windows.h>

namespace quillon::sim {
namespace {

using namespace std::chrono_literals;

constexpr auto kFrame = UsbPacing::Clock::duration(1ms);

}  // namespace

void UsbPacing::SleepUntil(Clock::time_point when) {
  for (;;) {
    const auto left = when - UsbPacing::Clock::now();
    if (left <= 0ms) return;
    if (left > 2ms)
      Sleep(static_cast<DWORD>(
          std::chrono::duration_cast<std::chrono::milliseconds>(left - 2ms).count()));
    else
      SwitchToThread();
  }
}

UsbPacing::UsbPacing(int pollMs) : poll_(std::chrono::milliseconds(pollMs)) {}

UsbPacing::Clock::time_point UsbPacing::NextBoundary(Clock::duration period,
                                                     Clock::time_point after) const {
  // Integer division floors, so the result is strictly after `after`: with start 0, period 8 ms
  // and after 8 ms, this gives 16 ms.
  return start_ + ((after - start_) / period + 1) * period;
}

UsbPacing::Clock::time_point UsbPacing::CompletionOf(Clock::time_point reached) {
  if (!Paced()) return reached;
  std::lock_guard frames(frames_);
  lastCompletion_ = std::max(NextBoundary(kFrame, reached), lastCompletion_ + kFrame);
  return lastCompletion_;
}

UsbPacing::Clock::time_point UsbPacing::PollFrom(Clock::time_point when) const {
  if (poll_ == Clock::duration::zero()) return when;
  // Stepping back one tick lets a moment exactly on a boundary count as that poll: with an 8 ms
  // poll, a `when` of 8 ms gives 8 ms.
  return NextBoundary(poll_, when - Clock::duration(1));
}

void UsbPacing::AtNextPoll(Clock::time_point putIn,
                           const std::function<void(Clock::time_point)>& send,
                           Clock::duration ahead) {
  std::lock_guard endpoint(endpoint_);
  if (Paced()) {
    lastPoll_ = NextBoundary(poll_, std::max(putIn, lastPoll_));
    SleepUntil(lastPoll_ - ahead);
    send(lastPoll_);
  } else {
    SleepUntil(putIn);
    send(putIn);
  }
}

}  // namespace quillon::sim
