#pragma once
// The system's performance counter as a clock: the bus driver stamps a
// report's way through the stack with it, so the simulator's own times and
// the driver's compare.

#include <windows.h>

#include <chrono>

namespace quillon::sim {

struct PerformanceClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<PerformanceClock>;
  static constexpr bool is_steady = true;

  static time_point now() { return At(Count()); }
  // A reading of the counter, as other programs on the system read it.
  static LONGLONG Count() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
  }
  // The time of a reading of the counter, and the reading at a time.
  static time_point At(LONGLONG count) {
    const LONGLONG f = Frequency();
    return time_point(duration(count / f * kNanoseconds + count % f * kNanoseconds / f));
  }
  static LONGLONG CountAt(time_point when) {
    const LONGLONG f = Frequency();
    const LONGLONG ns = when.time_since_epoch().count();
    return ns / kNanoseconds * f + ns % kNanoseconds * f / kNanoseconds;
  }

 private:
  static constexpr LONGLONG kNanoseconds = 1'000'000'000;
  static LONGLONG Frequency() {
    static const LONGLONG frequency = [] {
      LARGE_INTEGER f;
      QueryPerformanceFrequency(&f);
      return f.QuadPart;
    }();
    return frequency;
  }
};

}  // namespace quillon::sim
