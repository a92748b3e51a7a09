#pragma once
// The GadgetFS adapter's command line: that of the named-pipe simulator,
// plus what only a device on a USB bus has.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/gadget/usb_descriptors.h"
#include "sim/program/sim_program_options.h"

namespace quillon::sim {

struct GadgetOptions {
  SimProgramOptions adapter;
  // The lengths its report descriptor declares.
  ReportLengths lengths;
  // The 1-based number of the first report the adapter no longer takes off
  // its OUT endpoint, nor any after it (0: it takes all).
  int stopTakingAt = 0;
  // After taking report N, the adapter sends `unaskedCount` input reports
  // that no command asked for, and takes the next report only once the
  // host has them (0: none).
  int unaskedAfter = 0;
  int unaskedCount = 1;
  // After leaving the bus at the --vanish-at report, the adapter is plugged
  // in again this long after (0: it stays away).
  std::chrono::milliseconds backAfter{0};
  // The bInterval of its endpoints, in 1 ms frames (1 to 255).
  std::uint8_t pollInterval = 1;
};

inline constexpr char kGadgetAdapterUsage[] =
    "usage: quillon-gadget-adapter [--input-length N] [--output-length N] [--stop-taking-at N]\n"
    "       [--unasked-after N [--unasked-count N]] [--back-after-ms N] [--poll-interval-ms N]\n"
    "       <the options of quillon-sim-adapter>\n"
    "A --fail-write report is refused with a stall of the OUT endpoint; at a --vanish-at\n"
    "report the adapter leaves the bus before taking it. --poll-interval-ms (1 to 255)\n"
    "is its endpoints' bInterval; each input report waits that long to leave.\n";

std::optional<GadgetOptions> ParseGadgetOptions(int argc, char** argv, std::string& error);

}  // namespace quillon::sim
