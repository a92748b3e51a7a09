/*
 * Parses quillon-cli's arguments in one pass, then checks how the options combine. The pass fills
 * CliOptions directly where an option maps onto a field. It keeps flags for options whose meaning
 * depends on the command: --yes, --no-downgrade, --wait and the station-only ones. The first bad
 * argument ends parsing, with one message in `error`. After the pass, --help wins over --version,
 * and both win over a missing command. The command checks then run in a fixed order, so only the
 * first conflict found is reported.
 */
#include "cli/cli_options.h"

#include <charconv>

#include "text/quoted.h"

namespace quillon::cli {
namespace {

using text::Quoted;

struct CommandName {
  std::string_view name;
  Command command;
};
// Looked up by exact, case-sensitive name in the positional branch below. Help and version are not
// here; they come only from their options.
constexpr CommandName kCommands[] = {{"update", Command::kUpdate},
                                     {"list", Command::kList},
                                     {"info", Command::kInfo},
                                     {"station", Command::kStation}};

// A whole number from 1 to `largest`.
std::optional<int> ParseCount(std::string_view text, int largest) {
  int count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  // from_chars takes no leading '+' or spaces, and trailing text such as "3x" leaves `end` short.
  // An out-of-range number sets `error`, and "0" or "-2" fail the bounds check.
  if (error != std::errc() || end != text.data() + text.size() || count < 1 || count > largest)
    return std::nullopt;
  return count;
}

// Whole seconds, 0 to kLongestWait.
std::optional<std::chrono::seconds> ParseSeconds(std::string_view text) {
  long long seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The same checks as ParseCount, but 0 is allowed: "0" gives zero seconds, while "3601" is
  // refused against the kLongestWait of 3600.
  if (error != std::errc() || end != text.data() + text.size() || seconds < 0 ||
      seconds > kLongestWait.count())
    return std::nullopt;
  return std::chrono::seconds(seconds);
}

}  // namespace

std::optional<CliOptions> ParseCommandLine(std::span<const std::string_view> arguments,
                                           std::string& error) {
  CliOptions options;
  std::optional<Command> command;
  bool help = false, version = false, waitGiven = false, yes = false, noDowngrade = false;
  bool stationOption = false;
  // Records the message and yields std::nullopt, which each `return fail(...)` turns into an empty
  // result.
  const auto fail = [&](std::string message) {
    error = std::move(message);
    return std::nullopt;
  };

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    std::optional<std::string_view> value;
    // Only long options take an inline value. "--count=4" splits into "--count" and "4", while
    // "-h=x" stays whole and is reported as an unknown option.
    if (argument.starts_with("--")) {
      if (const auto equals = argument.find('='); equals != std::string_view::npos) {
        value = argument.substr(equals + 1);
        argument = argument.substr(0, equals);
      }
    }
    // Flags match only without an inline value, so "--json=1" falls through to the catch-all below
    // and is reported as taking no value. --help and --version accept any inline value.
    const auto takesNoValue = [&]() { return !value; };

    if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == "--json" && takesNoValue()) {
      options.json = true;
    } else if (argument == "--verbose" && takesNoValue()) {
      options.verbose = true;
    } else if (argument == "--yes" && takesNoValue()) {
      yes = true;
    } else if (argument == "--no-downgrade" && takesNoValue()) {
      noDowngrade = true;
    } else if (argument == "--force" && takesNoValue()) {
      options.force = true;
    } else if (argument == "--allow-downgrade" && takesNoValue()) {
      options.allowDowngrade = true;
      stationOption = true;
    } else if (argument == "--port" || argument == "--count" || argument == "--idle") {
      if (!value) {
        if (i + 1 == arguments.size()) return fail(std::string(argument) + " needs a value");
        value = arguments[++i];
      }
      stationOption = true;
      // --count and --idle may be given once only, while --port repeats and each occurrence adds
      // one port.
      if (argument == "--port") {
        if (value->empty()) return fail("--port needs a port");
        options.ports.emplace_back(*value);
      } else if (argument == "--count") {
        if (options.count) return fail("--count given twice");
        options.count = ParseCount(*value, kMostAdapters);
        if (!options.count)
          return fail("--count takes a whole number from 1 to " + std::to_string(kMostAdapters) +
                      ", not " + Quoted(*value));
      } else {
        if (options.idle) return fail("--idle given twice");
        options.idle = ParseSeconds(*value);
        if (!options.idle)
          return fail("--idle takes whole seconds from 0 to " +
                      std::to_string(kLongestWait.count()) + ", not " + Quoted(*value));
      }
    } else if (argument == "--image" || argument == "--record") {
      if (!value) {
        if (i + 1 == arguments.size()) return fail(std::string(argument) + " needs a file name");
        value = arguments[++i];
      }
      if (value->empty()) return fail(std::string(argument) + " needs a file name");
      // A reference to the chosen field lets one duplicate check and one assignment serve both
      // options.
      std::optional<std::string>& path =
          argument == "--image" ? options.imagePath : options.recordPath;
      if (path) return fail(std::string(argument) + " given twice");
      path = std::string(*value);
    } else if (argument == "--wait") {
      if (!value) {
        if (i + 1 == arguments.size()) return fail("--wait needs a number of seconds");
        value = arguments[++i];
      }
      const auto seconds = ParseSeconds(*value);
      if (!seconds)
        return fail("--wait takes whole seconds from 0 to " + std::to_string(kLongestWait.count()) +
                    ", not " + Quoted(*value));
      // --wait has no duplicate check, so when it is repeated the last value given wins.
      options.wait = *seconds;
      waitGiven = true;
    } else if (argument.starts_with("-")) {
      return fail(value ? Quoted(argument) + " takes no value"
                        : "unknown option " + Quoted(argument));
    } else if (command) {
      return fail("unexpected argument " + Quoted(argument));
    } else {
      for (const CommandName& known : kCommands)
        if (argument == known.name) command = known.command;
      if (!command) return fail("unknown command " + Quoted(argument));
    }
  }

  // Decided after the whole pass, so a bad argument anywhere still fails first. A command given
  // alongside --help is ignored, and the combination checks below are skipped.
  if (help) {
    options.command = Command::kHelp;
    return options;
  }
  if (version) {
    options.command = Command::kVersion;
    return options;
  }
  if (!command) return fail("no command given");
  options.command = *command;
  // The checks run in this order, so "list --image x --force" reports the --image error first.
  if (yes && noDowngrade) return fail("--yes and --no-downgrade cannot be used together");
  if (options.command == Command::kList && options.imagePath)
    return fail("--image applies to update and info only");
  if (options.force && !options.recordPath) return fail("--force applies to --record only");
  if (stationOption && options.command != Command::kStation)
    return fail("--port, --count, --idle and --allow-downgrade apply to station only");
  // Station accepts --record and --yes but not --wait or --no-downgrade. List and info accept none
  // of these four, and update accepts all of them.
  if (options.command == Command::kStation) {
    if (waitGiven) return fail("--wait applies to update only");
    if (noDowngrade)
      return fail(
          "--no-downgrade applies to update only (station never downgrades without "
          "--allow-downgrade)");
  } else if (options.command != Command::kUpdate) {
    if (options.recordPath) return fail("--record applies to update and station only");
    if (waitGiven) return fail("--wait applies to update only");
    if (yes) return fail("--yes applies to update and station only");
    if (noDowngrade) return fail("--no-downgrade applies to update only");
  }
  // Both flags cannot reach here together, so at most one line applies. With neither flag,
  // `downgrade` stays kAsk.
  if (yes) options.downgrade = DowngradeAnswer::kYes;
  if (noDowngrade) options.downgrade = DowngradeAnswer::kNo;
  return options;
}

}  // namespace quillon::cli
