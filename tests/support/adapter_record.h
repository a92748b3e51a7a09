#pragma once
// What the simulated-adapter program left in its save folder.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/device_handle.h"
#include "engine/firmware_image.h"

namespace quillon::rig {

struct AdapterRecord {
  std::vector<Report> reports;
  std::array<std::uint8_t, kFlashSize> flash{};
};

// Nothing, with `error` saying which file, when the files are missing or
// malformed.
std::optional<AdapterRecord> ReadAdapterRecord(const std::filesystem::path& folder,
                                               std::string& error);

// The commands received, in order, repeats folded:
// "query-device begin-programming write*588 query-checksum*2 reset".
std::string CommandSummary(const std::vector<Report>& reports);

}  // namespace quillon::rig
