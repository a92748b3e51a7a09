/*
 * Writes the simulated adapter's record as four files in the folder, each truncated first.
 */
#include "sim/adapter_save.h"

#include <cstdio>
#include <fstream>

namespace quillon::sim {

bool SaveAdapter(const std::filesystem::path& folder, const ModeSwitchingAdapter& adapter,
                 std::chrono::microseconds firstToLastReport) {
  std::ofstream reports(folder / "reports.bin", std::ios::binary | std::ios::trunc);
  for (const Report& report : adapter.Adapter().Received())
    reports.write(reinterpret_cast<const char*>(report.data()), report.size());
  std::ofstream flash(folder / "flash.bin", std::ios::binary | std::ios::trunc);
  const auto content = adapter.Adapter().Flash();
  flash.write(reinterpret_cast<const char*>(content.data()), content.size());
  std::ofstream requests(folder / "string-requests.txt", std::ios::binary | std::ios::trunc);
  for (const StringRequest& request : adapter.StringRequests()) {
    char line[32];
    // For index 3 and length 255 the line is "03 FF".
    std::snprintf(line, sizeof line, "%02X %zX\n", request.index, request.length);
    requests << line;
  }
  std::ofstream timing(folder / "timing.txt", std::ios::binary | std::ios::trunc);
  timing << "first-to-last-report-us " << firstToLastReport.count() << "\n";
  // Each stream is closed before it is tested, so a failure while flushing on close also counts.
  reports.close();
  flash.close();
  requests.close();
  timing.close();
  // A file that failed to open leaves its stream failed, which makes the result false.
  return reports && flash && requests && timing;
}

}  // namespace quillon::sim
