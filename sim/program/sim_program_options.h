#pragma once
// The simulated-adapter program's command line.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/model/mode_switching_adapter.h"
#include "sim/model/sim_adapter.h"

namespace quillon::sim {

struct SimProgramOptions {
  std::filesystem::path saveFolder;
  DeviceIdentity identity = DefaultIdentity();
  AdapterMode startMode = AdapterMode::Update;
  std::uint16_t normalModeProductId = protocol::kNormalModeProductIds[0];
  std::chrono::milliseconds restartTime{300};
  SimFaults faults;
  int corruptReportAt = 0;
  int pauseAtReport = 0;
};

inline constexpr char kSimProgramUsage[] =
    "usage: quillon-sim-adapter --save-to FOLDER [--identity HEX32] [--start update|normal]\n"
    "       [--normal-product HEX4] [--restart-ms N] [--fail-write N] [--fail-read N]\n"
    "       [--never-answer] [--vanish-at N] [--delay-ms N] [--corrupt-report N]\n"
    "       [--pause-at N]\n";

// The options of a simulator program that adds its own to these: each of
// its own (one of `ownNames`) takes a count from 0 to `largest`, given to
// `take`, which says whether it is valid; every other option is one of
// these. Nothing, with `error` saying what is wrong, on a bad option.
std::optional<SimProgramOptions> ParseWithOwnOptions(
    int argc, char** argv, std::span<const std::string_view> ownNames, unsigned long largest,
    const std::function<bool(std::string_view name, unsigned long count)>& take,
    std::string& error);

// The options, or nothing with `error` saying what is wrong.
std::optional<SimProgramOptions> ParseSimProgramOptions(int argc, char** argv, std::string& error);

}  // namespace quillon::sim
