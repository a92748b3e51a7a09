/*
 * Keeps the stamped way of each output report under a mutex, so serving threads can add while a
 * save writes them out, one line of eight nanosecond times per report.
 */
#include "sim/vhid/adapter/pacing_record.h"

#include <fstream>

#include "sim/vhid/adapter/performance_clock.h"

namespace quillon::sim {

void PacingRecord::Add(const ReportWay& way) {
  std::lock_guard lock(mutex_);
  ways_.push_back(way);
}

bool PacingRecord::Save(const std::filesystem::path& folder) const {
  std::ofstream out(folder / "pacing.txt", std::ios::binary | std::ios::trunc);
  // A zero count stays 0, so an unset stamp, such as that of a report with no answer, reads 0 and
  // not a converted time.
  const auto ns = [](LONGLONG count) {
    return count ? PerformanceClock::At(count).time_since_epoch().count() : 0;
  };
  std::lock_guard lock(mutex_);
  for (const ReportWay& way : ways_)
    out << ns(way.queued) << ' ' << ns(way.handed) << ' ' << ns(way.taken) << ' '
        << ns(way.boundary) << ' ' << ns(way.called) << ' ' << ns(way.completed) << ' '
        << ns(way.answerSent) << ' ' << ns(way.answerDelivered) << '\n';
  out.close();
  return static_cast<bool>(out);
}

}  // namespace quillon::sim
