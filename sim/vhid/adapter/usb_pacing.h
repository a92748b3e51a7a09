#pragma once
// The pace of a full-speed USB device, for the simulated adapter on the
// virtual HID bus: the host starts a frame every millisecond; an output
// report completes at the end of the frame it reached the bus in, one
// report per frame; the host takes input reports from the interrupt IN
// endpoint only when it polls it, one report per poll, every `pollMs`
// frames. A report the adapter sends waits in the endpoint until then.
// Unpaced (`pollMs` 0), nothing waits.

#include <chrono>
#include <functional>
#include <mutex>

#include "sim/vhid/adapter/performance_clock.h"

namespace quillon::sim {

class UsbPacing {
 public:
  using Clock = PerformanceClock;

  explicit UsbPacing(int pollMs);

  bool Paced() const { return poll_ != Clock::duration::zero(); }
  // When the output report that reached the bus at `reached` completes:
  // the end of that frame, and a frame after the last report's (`reached`
  // itself when not paced).
  Clock::time_point CompletionOf(Clock::time_point reached);
  // The endpoint's first poll at or after `when` (`when` itself when not
  // paced): a report put in then waits a whole polling interval for the
  // next one.
  Clock::time_point PollFrom(Clock::time_point when) const;
  // Waits for the endpoint's first poll after the report was put in and
  // after the last report's, then sends this one: the reports leave in the
  // order they were put in, each at the poll that would have taken it.
  // Unpaced, it is sent once it has been put in. `send` is given the poll's
  // moment, and called `ahead` of it, for a bus that holds the report
  // until then.
  void AtNextPoll(Clock::time_point putIn, const std::function<void(Clock::time_point)>& send,
                  Clock::duration ahead = {});
  // Sleep keeps to whole milliseconds and may overshoot by one: the last two
  // are spent yielding, so a moment is met to a fraction of one.
  static void SleepUntil(Clock::time_point when);

 private:
  // The first boundary of `period` after now, counted from the start.
  Clock::time_point NextBoundary(Clock::duration period, Clock::time_point after) const;

  const Clock::duration poll_;
  const Clock::time_point start_ = Clock::now();
  std::mutex endpoint_;  // one report in the endpoint at a time
  Clock::time_point lastPoll_ = start_;
  std::mutex frames_;
  Clock::time_point lastCompletion_ = start_;
};

}  // namespace quillon::sim
