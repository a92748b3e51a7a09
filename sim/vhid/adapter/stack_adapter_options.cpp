/*
 * Reads the adapter's own five options, handing the rest of the command line to the simulator's
 * parser with VHID_MAX_REPORT as a bound; the callback stores each value and says whether it is
 * acceptable.
 */
#include "sim/vhid/adapter/stack_adapter_options.h"

#include <array>
#include <string_view>

#include "sim/vhid/driver/virtual_hid_interface.h"

namespace quillon::sim {

std::optional<StackAdapterOptions> ParseStackAdapterOptions(int argc, char** argv,
                                                            std::string& error) {
  StackAdapterOptions options;
  constexpr std::array<std::string_view, 5> kOwn{"--report-length", "--hold-answer",
                                                 "--other-devices", "--usb-poll-ms", "--port"};
  // What a full-speed interrupt endpoint may ask for.
  constexpr unsigned long kLongestPoll = 255;
  constexpr unsigned long kLastPort = 9;
  const auto adapter = ParseWithOwnOptions(
      argc, argv, kOwn, VHID_MAX_REPORT,
      [&](std::string_view name, unsigned long count) {
        if (name == "--report-length") options.reportLength = static_cast<std::uint16_t>(count);
        if (name == "--hold-answer") options.holdAnswerAt = static_cast<int>(count);
        if (name == "--other-devices") options.otherDevices = static_cast<int>(count);
        // A port must be 1 to 9 and a poll 1 to 255 ms; a report length must not be zero, while
        // zero holds no answer and plugs no other devices.
        if (name == "--port") {
          options.port = static_cast<std::uint16_t>(count);
          return count > 0 && count <= kLastPort;
        }
        if (name == "--usb-poll-ms") {
          options.usbPollMs = static_cast<int>(count);
          return count > 0 && count <= kLongestPoll;
        }
        return count > 0 || name != "--report-length";
      },
      error);
  // The adapter's options are filled in only once the whole command line is accepted.
  if (!adapter) return std::nullopt;
  options.adapter = *adapter;
  return options;
}

}  // namespace quillon::sim
