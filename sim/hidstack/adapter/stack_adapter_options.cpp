/*
 * Picks the stack adapter's four own options out of the command line and passes every other
 * argument, behind the program name, to ParseSimProgramOptions. Each own option needs a decimal
 * count right after it, checked before the other parser runs, so a bad value ends parsing with
 * that option named in error.
 */
#include "sim/hidstack/adapter/stack_adapter_options.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "sim/hidstack/driver/virtual_hid_interface.h"

namespace quillon::sim {
namespace {

// Accepts only a non-empty string that is wholly decimal digits and no larger than largest. For
// example, "12x" fails on the trailing x, and "" fails on the first test.
std::optional<unsigned long> Count(const char* text, unsigned long largest) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*text == '\0' || *end != '\0' || value > largest) return std::nullopt;
  return value;
}

}  // namespace

std::optional<StackAdapterOptions> ParseStackAdapterOptions(int argc, char** argv,
                                                            std::string& error) {
  StackAdapterOptions options;
  // The options of the named-pipe simulator are passed on to its parser.
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    const bool ours = name == "--report-length" || name == "--hold-answer" ||
                      name == "--other-devices" || name == "--usb-poll-ms";
    if (!ours) {
      rest.push_back(argv[i]);
      continue;
    }
    // A missing value fails like a bad one. VHID_MAX_REPORT bounds every option, and the poll
    // interval is further held to 255.
    const auto value = i + 1 < argc ? Count(argv[i + 1], VHID_MAX_REPORT) : std::nullopt;
    constexpr unsigned long kLongestPoll = 255;  // what a full-speed endpoint may ask
    const bool nonZero = name == "--report-length" || name == "--usb-poll-ms";
    if (!value || (nonZero && *value == 0) || (name == "--usb-poll-ms" && *value > kLongestPoll)) {
      error = "bad value for " + std::string(name);
      return std::nullopt;
    }
    // Steps over the value just used, so that it is not taken as an option name.
    ++i;
    if (name == "--report-length") options.reportLength = static_cast<std::uint16_t>(*value);
    if (name == "--hold-answer") options.holdAnswerAt = static_cast<int>(*value);
    if (name == "--other-devices") options.otherDevices = static_cast<int>(*value);
    if (name == "--usb-poll-ms") options.usbPollMs = static_cast<int>(*value);
  }
  auto adapter = ParseSimProgramOptions(static_cast<int>(rest.size()), rest.data(), error);
  if (!adapter) return std::nullopt;
  options.adapter = *adapter;
  return options;
}

}  // namespace quillon::sim
