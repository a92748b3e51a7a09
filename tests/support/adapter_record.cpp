/*
 * Loads what the simulated adapter saved: reports.bin as back-to-back fixed-size reports and
 * flash.bin as the flash image, both checked before either is parsed. It also folds a report list
 * into a line of command names with repeat counts.
 */
#include "tests/support/adapter_record.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/adapter_protocol.h"

namespace quillon::rig {
namespace {

// Returns nothing only when the file cannot be opened; an empty file gives an empty vector.
std::optional<std::vector<std::uint8_t>> ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// The rig's own names, apart from the engine's diagnostics on purpose: the
// rig checks what the engine sent.
std::string CommandName(const Report& report) {
  // Byte 0 is the report ID, so the lead byte sits at index 1 and the command at index 2.
  if (report[1] != protocol::kLeadByte) return "not-a-command";
  switch (report[2]) {
    case protocol::kBeginProgramming:
      return "begin-programming";
    case protocol::kWrite:
      return "write";
    case protocol::kQueryDevice:
      return "query-device";
    case protocol::kQueryChecksum:
      return "query-checksum";
    case protocol::kReset:
      return "reset";
    default:
      return "unknown-command";
  }
}

}  // namespace

std::optional<AdapterRecord> ReadAdapterRecord(const std::filesystem::path& folder,
                                               std::string& error) {
  const auto reports = ReadFile(folder / "reports.bin");
  const auto flash = ReadFile(folder / "flash.bin");
  // An empty reports.bin passes, since 0 divides evenly, and gives no reports; reports.bin is
  // checked first, so when both files are bad the error names it.
  if (!reports || reports->size() % protocol::kReportSize != 0) {
    error = (folder / "reports.bin").string() + ": missing, or not whole reports";
    return std::nullopt;
  }
  if (!flash || flash->size() != kFlashSize) {
    error = (folder / "flash.bin").string() + ": missing, or not 32 KB";
    return std::nullopt;
  }
  AdapterRecord record;
  // Stepping a whole report at a time lands exactly on end(), because the size was checked to be a
  // multiple.
  for (auto at = reports->begin(); at != reports->end(); at += protocol::kReportSize) {
    Report& report = record.reports.emplace_back();
    std::copy_n(at, protocol::kReportSize, report.begin());
  }
  std::copy(flash->begin(), flash->end(), record.flash.begin());
  return record;
}

std::string CommandSummary(const std::vector<Report>& reports) {
  std::string summary;
  // Only adjacent equal names fold: write, write, write, reset gives "write*3 reset", while write,
  // reset, write stays "write reset write".
  for (std::size_t i = 0; i < reports.size();) {
    const std::string name = CommandName(reports[i]);
    std::size_t repeats = 1;
    while (i + repeats < reports.size() && CommandName(reports[i + repeats]) == name) ++repeats;
    if (!summary.empty()) summary += ' ';
    summary += repeats == 1 ? name : name + "*" + std::to_string(repeats);
    i += repeats;
  }
  return summary;
}

}  // namespace quillon::rig
