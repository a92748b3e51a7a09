#pragma once
// The command line of quillon-cli: one command and its options.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::cli {

enum class Command { kUpdate, kList, kInfo, kStation, kHelp, kVersion };

// How the downgrade question is answered.
enum class DowngradeAnswer { kAsk, kYes, kNo };

struct CliOptions {
  Command command = Command::kHelp;
  // How long update waits for the adapter to show itself in update mode.
  std::chrono::seconds wait{30};
  DowngradeAnswer downgrade = DowngradeAnswer::kAsk;
  bool json = false;
  // Diagnostic lines of failed device operations on the error stream.
  bool verbose = false;
  // The image file update programs and info shows instead of the built-in
  // image.
  std::optional<std::string> imagePath;
  // Where update writes the record of its session, and whether it may
  // replace a file that is there.
  // For station, the folder its records go into, one per adapter.
  std::optional<std::string> recordPath;
  bool force = false;

  // station: the ports it serves (none: all), how many adapters it updates
  // before it ends, how long it waits with nothing left to do before it
  // ends, and whether it downgrades.
  std::vector<std::string> ports;
  std::optional<int> count;
  std::optional<std::chrono::seconds> idle;
  bool allowDowngrade = false;
};

inline constexpr std::chrono::seconds kLongestWait{3600};
// The most adapters --count takes.
inline constexpr int kMostAdapters = 1000000;

// The options, or nothing with `error` set to one line that says what is
// wrong. Options may stand before or after the command.
std::optional<CliOptions> ParseCommandLine(std::span<const std::string_view> arguments,
                                           std::string& error);

}  // namespace quillon::cli
