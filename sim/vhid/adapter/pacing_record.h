#pragma once
// The way of every output report through the stack, by the performance
// counter, for a benchmark to see where a paced update's frames go: when
// the report reached the bus, when the bus handed it to the adapter, when
// the adapter took it, the frame boundary it was completed at, when the
// adapter asked the bus to complete it and when the bus did; for one that
// is answered, when the answer left the endpoint and when it was in every
// open handle's queue.

#include <windows.h>

#include <filesystem>
#include <mutex>
#include <vector>

namespace quillon::sim {

struct ReportWay {
  LONGLONG queued = 0;
  LONGLONG handed = 0;
  LONGLONG taken = 0;
  LONGLONG boundary = 0;
  LONGLONG called = 0;
  LONGLONG completed = 0;
  LONGLONG answerSent = 0;  // 0: no answer
  LONGLONG answerDelivered = 0;
};

class PacingRecord {
 public:
  void Add(const ReportWay& way);
  // pacing.txt in the folder: a line of the eight times of each report, in
  // nanoseconds of the performance counter, in the order above.
  bool Save(const std::filesystem::path& folder) const;

 private:
  mutable std::mutex mutex_;
  std::vector<ReportWay> ways_;
};

}  // namespace quillon::sim
