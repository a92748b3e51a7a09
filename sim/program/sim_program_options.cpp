/*
 * Turns the simulator program's arguments into SimProgramOptions, rejecting unknown options and
 * out-of-range values with a message in `error`. ParseSimProgramOptions reads name-value pairs
 * plus the one flag --never-answer, and it requires --save-to. ParseWithOwnOptions first removes a
 * caller's own name-count pairs, hands each count to the caller's `take`, and passes the remaining
 * arguments to ParseSimProgramOptions.
 */
#include "sim/program/sim_program_options.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace quillon::sim {
namespace {

// Accepts only when the whole text was consumed and the value is within range. Empty text, or text
// like "12x" that stops before its end, gives nothing.
std::optional<unsigned long> Number(std::string_view text, int base, unsigned long largest) {
  const std::string copy(text);
  char* end = nullptr;
  const unsigned long value = std::strtoul(copy.c_str(), &end, base);
  if (copy.empty() || *end != '\0' || value > largest) return std::nullopt;
  return value;
}

// Takes two hex digits per identity byte, in order. Any other length, or a pair that is not hex,
// fails the whole identity.
std::optional<DeviceIdentity> Identity(std::string_view hex) {
  DeviceIdentity identity;
  if (hex.size() != 2 * identity.bytes.size()) return std::nullopt;
  for (std::size_t i = 0; i < identity.bytes.size(); ++i) {
    const auto byte = Number(hex.substr(2 * i, 2), 16, 0xFF);
    if (!byte) return std::nullopt;
    identity.bytes[i] = static_cast<std::uint8_t>(*byte);
  }
  return identity;
}

}  // namespace

std::optional<SimProgramOptions> ParseWithOwnOptions(
    int argc, char** argv, std::span<const std::string_view> ownNames, unsigned long largest,
    const std::function<bool(std::string_view name, unsigned long count)>& take,
    std::string& error) {
  // argv[0] is kept first because the inner parser's loop starts at 1.
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (std::find(ownNames.begin(), ownNames.end(), name) == ownNames.end()) {
      rest.push_back(argv[i]);
      continue;
    }
    // A name at the end with no value, or a value that is not a decimal count up to `largest`, is
    // reported the same way as a count that `take` refuses.
    const auto count = i + 1 < argc ? Number(argv[i + 1], 10, largest) : std::nullopt;
    if (!count || !take(name, *count)) {
      error = "bad value for " + std::string(name);
      return std::nullopt;
    }
    // Steps past the value that was just consumed.
    ++i;
  }
  return ParseSimProgramOptions(static_cast<int>(rest.size()), rest.data(), error);
}

std::optional<SimProgramOptions> ParseSimProgramOptions(int argc, char** argv, std::string& error) {
  SimProgramOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    // This is the only option without a value; every other name consumes the next argument.
    if (name == "--never-answer") {
      options.faults.neverAnswer = true;
      continue;
    }
    if (i + 1 == argc) {
      error = std::string(name) + " needs a value";
      return std::nullopt;
    }
    const std::string_view value = argv[++i];
    // The count is parsed once for every option. Numeric options match only when it parsed, in the
    // range 0 to 1,000,000; otherwise they fall through to the final else and are rejected.
    const auto count = Number(value, 10, 1'000'000);
    bool valid = true;
    if (name == "--save-to") {
      options.saveFolder = std::filesystem::path(value);
    } else if (name == "--identity") {
      const auto identity = Identity(value);
      valid = identity.has_value();
      if (valid) options.identity = *identity;
    } else if (name == "--start") {
      valid = value == "update" || value == "normal";
      // startMode is assigned even for an invalid word, but the error return below discards the
      // options in that case.
      options.startMode = value == "normal" ? AdapterMode::Normal : AdapterMode::Update;
    } else if (name == "--normal-product") {
      const auto id = Number(value, 16, 0xFFFF);
      const auto& ids = protocol::kNormalModeProductIds;
      // The product id must be hex no larger than FFFF and must also appear in the known
      // normal-mode list.
      valid = id && std::find(ids.begin(), ids.end(), *id) != ids.end();
      if (valid) options.normalModeProductId = static_cast<std::uint16_t>(*id);
    } else if (name == "--restart-ms" && count) {
      options.restartTime = std::chrono::milliseconds(*count);
    } else if (name == "--fail-write" && count) {
      options.faults.failWriteAt = static_cast<int>(*count);
    } else if (name == "--fail-read" && count) {
      options.faults.failReadAt = static_cast<int>(*count);
    } else if (name == "--vanish-at" && count) {
      options.faults.vanishAtReport = static_cast<int>(*count);
    } else if (name == "--corrupt-report" && count) {
      options.corruptReportAt = static_cast<int>(*count);
    } else if (name == "--pause-at" && count) {
      options.pauseAtReport = static_cast<int>(*count);
    } else if (name == "--delay-ms" && count) {
      options.faults.delayPerReport = std::chrono::milliseconds(*count);
    } else {
      valid = false;
    }
    if (!valid) {
      error = "bad option or value: " + std::string(name) + " " + std::string(value);
      return std::nullopt;
    }
  }
  // Checked after the loop so that --save-to may appear anywhere on the line.
  if (options.saveFolder.empty()) {
    error = "--save-to is required";
    return std::nullopt;
  }
  return options;
}

}  // namespace quillon::sim
