#pragma once
// The command line of the simulated adapter on the virtual HID bus: that of
// the named-pipe simulator, plus what only a device behind the HID stack has.

#include <cstdint>
#include <optional>
#include <string>

#include "sim/program/sim_program_options.h"

namespace quillon::sim {

struct StackAdapterOptions {
  SimProgramOptions adapter;
  // Input and output report length without the report-ID byte.
  std::uint16_t reportLength = 64;
  // The 1-based number of the answer that is kept back until the control
  // pipe's "release-answer" (0: none).
  int holdAnswerAt = 0;
  // HID devices of another identity plugged in beside the adapter.
  int otherDevices = 0;
  // Paced like a full-speed USB device whose interrupt IN endpoint the host
  // polls every this many milliseconds (see usb_pacing.h); 0: not paced.
  int usbPollMs = 0;
  // Where on the bus the adapter is plugged in (1 to 9), so that adapters
  // of several programs share the bus; one not on port 1 has a control pipe
  // of its own (see ControlPipeOf).
  std::uint16_t port = 1;
};

inline constexpr char kStackAdapterUsage[] =
    "usage: quillon-stack-adapter [--report-length N] [--hold-answer N] [--other-devices N]\n"
    "       [--usb-poll-ms N (1 to 255)] [--port N (1 to 9)]\n"
    "       <the options of quillon-sim-adapter>\n";

std::optional<StackAdapterOptions> ParseStackAdapterOptions(int argc, char** argv,
                                                            std::string& error);

}  // namespace quillon::sim
