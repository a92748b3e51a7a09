#pragma once
// The lengths of the adapter's reports without a report-ID byte, as its
// report descriptor declares them: 64 bytes each on a real adapter. A
// simulated device may declare others, to show what a program makes of
// reports of another length.

#include <cstddef>

namespace quillon::sim {

struct ReportLengths {
  std::size_t input = 64;
  std::size_t output = 64;
};

}  // namespace quillon::sim
