#include "sim/hidstack/adapter/usb_pacing.h"

#include <windows.h>

namespace quillon::sim {
namespace {

using namespace std::chrono_literals;

constexpr auto kFrame = UsbPacing::Clock::duration(1ms);

// Sleep keeps to whole milliseconds and may overshoot by one: the last two
// are spent yielding, so a frame boundary is met to a fraction of one.
void SleepUntil(UsbPacing::Clock::time_point when) {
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

}  // namespace

UsbPacing::UsbPacing(int pollMs) : poll_(std::chrono::milliseconds(pollMs)) {}

UsbPacing::Clock::time_point UsbPacing::NextBoundary(Clock::duration period,
                                                     Clock::time_point after) const {
  return start_ + ((after - start_) / period + 1) * period;
}

void UsbPacing::EndOfFrame() const {
  if (poll_ == Clock::duration::zero()) return;
  SleepUntil(NextBoundary(kFrame, Clock::now()));
}

UsbPacing::Clock::time_point UsbPacing::PollFrom(Clock::time_point when) const {
  if (poll_ == Clock::duration::zero()) return when;
  return NextBoundary(poll_, when - Clock::duration(1));
}

void UsbPacing::AtNextPoll(Clock::time_point putIn, const std::function<void()>& send) {
  std::lock_guard endpoint(endpoint_);
  if (poll_ != Clock::duration::zero()) {
    lastPoll_ = NextBoundary(poll_, std::max(putIn, lastPoll_));
    SleepUntil(lastPoll_);
  } else {
    SleepUntil(putIn);
  }
  send();
}

}  // namespace quillon::sim
