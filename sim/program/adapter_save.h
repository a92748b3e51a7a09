#pragma once
// What a simulated-adapter program leaves in its save folder, for the rig to
// check after the program under test has ended.

#include <chrono>
#include <filesystem>
#include <optional>

#include "sim/model/mode_switching_adapter.h"

namespace quillon::sim {

// When the adapter took its first report and its last, by the steady
// clock; none before the first.
struct ReportTimes {
  std::optional<std::chrono::steady_clock::time_point> first;
  std::chrono::steady_clock::time_point last;
};

// Writes reports.bin (every report received, 65 bytes each), flash.bin
// (the 32 KB of flash), string-requests.txt (one "index length" line per
// indexed-string request, in hex) and timing.txt into the folder; false on
// a write error. timing.txt holds the microseconds from the first report
// taken to the last (0 without reports) and, where there were reports, the
// steady clock's readings at both in nanoseconds, so that a benchmark can
// place them on its own clock: under Wine the steady clock is the
// performance counter, which Wine takes from Linux's CLOCK_MONOTONIC_RAW.
bool SaveAdapter(const std::filesystem::path& folder, const ModeSwitchingAdapter& adapter,
                 const ReportTimes& times);

}  // namespace quillon::sim
