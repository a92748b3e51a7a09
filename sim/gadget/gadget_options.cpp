#include "sim/gadget/gadget_options.h"

#include <cstdlib>
#include <string_view>
#include <vector>

namespace quillon::sim {
namespace {

std::optional<unsigned long> Count(const char* text, unsigned long largest) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*text == '\0' || *end != '\0' || value > largest) return std::nullopt;
  return value;
}

// hidraw's longest report.
constexpr unsigned long kLongestReport = 4096;

}  // namespace

std::optional<GadgetOptions> ParseGadgetOptions(int argc, char** argv, std::string& error) {
  GadgetOptions options;
  // The options of the named-pipe simulator are passed on to its parser.
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    const bool length = name == "--input-length" || name == "--output-length";
    const bool ours = length || name == "--stop-taking-at" || name == "--unasked-after" ||
                      name == "--unasked-count";
    if (!ours) {
      rest.push_back(argv[i]);
      continue;
    }
    const auto value = i + 1 < argc ? Count(argv[i + 1], kLongestReport) : std::nullopt;
    if (!value || (length && *value == 0)) {
      error = "bad value for " + std::string(name);
      return std::nullopt;
    }
    ++i;
    if (name == "--input-length") options.lengths.input = *value;
    if (name == "--output-length") options.lengths.output = *value;
    if (name == "--stop-taking-at") options.stopTakingAt = static_cast<int>(*value);
    if (name == "--unasked-after") options.unaskedAfter = static_cast<int>(*value);
    if (name == "--unasked-count") options.unaskedCount = static_cast<int>(*value);
  }
  auto adapter = ParseSimProgramOptions(static_cast<int>(rest.size()), rest.data(), error);
  if (!adapter) return std::nullopt;
  options.adapter = *adapter;
  return options;
}

}  // namespace quillon::sim
