#pragma once
// What a simulated-adapter program leaves in its save folder, for the rig to
// check after the program under test has ended.

#include <chrono>
#include <filesystem>

#include "sim/mode_switching_adapter.h"

namespace quillon::sim {

// Writes reports.bin (every report received, 65 bytes each), flash.bin
// (the 32 KB of flash), string-requests.txt (one "index length" line per
// indexed-string request, in hex) and timing.txt (the microseconds from the
// first report taken to the last) into the folder; false on a write error.
bool SaveAdapter(const std::filesystem::path& folder, const ModeSwitchingAdapter& adapter,
                 std::chrono::microseconds firstToLastReport);

}  // namespace quillon::sim
