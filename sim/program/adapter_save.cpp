/*
 * Records a simulated adapter's state as four files in one folder: the received reports, the flash
 * content, the indexed-string requests and the report timing. Each file is replaced rather than
 * appended to.
 */
#include "sim/program/adapter_save.h"

#include <cstdio>
#include <fstream>

namespace quillon::sim {

namespace {

long long Nanoseconds(std::chrono::steady_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

}  // namespace

bool SaveAdapter(const std::filesystem::path& folder, const ModeSwitchingAdapter& adapter,
                 const ReportTimes& times) {
  // The trunc flag drops the contents of any earlier save to the same folder.
  std::ofstream reports(folder / "reports.bin", std::ios::binary | std::ios::trunc);
  for (const Report& report : adapter.Adapter().Received())
    reports.write(reinterpret_cast<const char*>(report.data()), report.size());
  std::ofstream flash(folder / "flash.bin", std::ios::binary | std::ios::trunc);
  const auto content = adapter.Adapter().Flash();
  flash.write(reinterpret_cast<const char*>(content.data()), content.size());
  std::ofstream requests(folder / "string-requests.txt", std::ios::binary | std::ios::trunc);
  for (const StringRequest& request : adapter.StringRequests()) {
    char line[32];
    // Index and length are both written in hex; index 3 with length 255 gives the line "03 FF".
    std::snprintf(line, sizeof line, "%02X %zX\n", request.index, request.length);
    requests << line;
  }
  std::ofstream timing(folder / "timing.txt", std::ios::binary | std::ios::trunc);
  // Without a first report the span is zero and only the duration line is written.
  const auto span = times.first ? times.last - *times.first : std::chrono::nanoseconds{};
  timing << "first-to-last-report-us "
         << std::chrono::duration_cast<std::chrono::microseconds>(span).count() << "\n";
  if (times.first) {
    timing << "first-report-at-ns " << Nanoseconds(*times.first) << "\n";
    timing << "last-report-at-ns " << Nanoseconds(times.last) << "\n";
  }
  reports.close();
  flash.close();
  requests.close();
  timing.close();
  // Closing flushes the buffers, so each stream's state also reflects late write errors. The
  // result is true only if all four files succeeded.
  return reports && flash && requests && timing;
}

}  // namespace quillon::sim
