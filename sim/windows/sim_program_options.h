/*
 * The simulated-adapter program's settings and usage text. ParseSimProgramOptions turns argv into
 * SimProgramOptions, or returns nothing and puts the reason in `error`. The member initializers
 * give the values of a struct built directly.
 */
#pragma once
// The simulated-adapter program's command line.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "sim/mode_switching_adapter.h"
#include "sim/sim_adapter.h"

namespace quillon::sim {

struct SimProgramOptions {
  std::filesystem::path saveFolder;
  DeviceIdentity identity = DefaultIdentity();
  AdapterMode startMode = AdapterMode::Update;
  // The first entry of protocol::kNormalModeProductIds.
  std::uint16_t normalModeProductId = protocol::kNormalModeProductIds[0];
  std::chrono::milliseconds restartTime{300};
  SimFaults faults;
  int corruptReportAt = 0;
  int pauseAtReport = 0;
};

// Only --save-to appears outside brackets in this text.
inline constexpr char kSimProgramUsage[] =
    "usage: quillon-sim-adapter --save-to FOLDER [--identity HEX32] [--start update|normal]\n"
    "       [--normal-product HEX4] [--restart-ms N] [--fail-write N] [--fail-read N]\n"
    "       [--never-answer] [--vanish-at N] [--delay-ms N] [--corrupt-report N]\n"
    "       [--pause-at N]\n";

// The options, or nothing with `error` saying what is wrong.
std::optional<SimProgramOptions> ParseSimProgramOptions(int argc, char** argv, std::string& error);

}  // namespace quillon::sim
