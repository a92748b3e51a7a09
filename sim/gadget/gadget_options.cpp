/*
 * Reads the gadget's own seven options through ParseWithOwnOptions, which also takes the
 * simulator's options. It gets the longest report as its limit and a callback that stores each own
 * option's count, and whose false return refuses that count. The simulator's options land in
 * options.adapter only when the whole command line parses.
 */
#include "sim/gadget/gadget_options.h"

#include <array>
#include <string_view>

namespace quillon::sim {
namespace {

// hidraw's longest report.
constexpr unsigned long kLongestReport = 4096;
// A full-speed interrupt endpoint's longest bInterval, in frames.
constexpr unsigned long kLongestPollInterval = 255;

}  // namespace

std::optional<GadgetOptions> ParseGadgetOptions(int argc, char** argv, std::string& error) {
  GadgetOptions options;
  constexpr std::array<std::string_view, 7> kOwn{
      "--input-length",  "--output-length", "--stop-taking-at",  "--unasked-after",
      "--unasked-count", "--back-after-ms", "--poll-interval-ms"};
  const auto adapter = ParseWithOwnOptions(
      argc, argv, kOwn, kLongestReport,
      [&](std::string_view name, unsigned long count) {
        if (name == "--input-length") options.lengths.input = count;
        if (name == "--output-length") options.lengths.output = count;
        if (name == "--stop-taking-at") options.stopTakingAt = static_cast<int>(count);
        if (name == "--unasked-after") options.unaskedAfter = static_cast<int>(count);
        if (name == "--unasked-count") options.unaskedCount = static_cast<int>(count);
        if (name == "--back-after-ms") options.backAfter = std::chrono::milliseconds(count);
        if (name == "--poll-interval-ms") {
          // The count is stored before it is checked; a count such as 300 makes the callback
          // return false.
          options.pollInterval = static_cast<std::uint8_t>(count);
          return count > 0 && count <= kLongestPollInterval;
        }
        // Zero is refused only for the two -length options; for example, --stop-taking-at 0 passes
        // and means every report is taken.
        return count > 0 || !name.ends_with("-length");
      },
      error);
  if (!adapter) return std::nullopt;
  options.adapter = *adapter;
  return options;
}

}  // namespace quillon::sim
