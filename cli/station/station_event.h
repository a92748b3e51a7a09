#pragma once
// What a station tells as it runs, as values: the printers for people and
// for scripts make their text from these.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/exit_status.h"

namespace quillon::cli {

enum class StationEventKind {
  kListening,          // the station runs: `ports` are the ones it serves (empty: all)
  kNormalModeRequest,  // the adapter on `port` was asked to restart in update mode
  kStarted,            // the update of the adapter on `port` began
  kEnded,              // and ended, as the fields below say
  kFreed,              // `port` has been empty since its adapter's turn: the next one is updated
  kStopping,           // Ctrl-C: the updates in progress finish, no other starts
  kSummary,            // the station's end
  kDiagnostic,         // a failed device operation on `port` (--verbose)
};

// How an adapter's turn came out, in the summary's terms.
enum class TurnResult { kUpdated, kFailed, kSkipped };

struct StationEvent {
  StationEventKind kind = StationEventKind::kListening;
  std::string port;
  std::vector<std::string> ports;

  // kEnded
  const char* outcome = "";  // the outcome's name, as update's --json has it
  ExitStatus status = ExitStatus::kSuccess;
  TurnResult result = TurnResult::kFailed;
  // The adapter's firmware version as its identity showed it, and the one
  // it runs after its update; unknown when it never answered, or for a
  // plain image.
  std::optional<std::uint8_t> versionBefore;
  std::optional<std::uint8_t> versionAfter;
  // The last message, "caption: text", and the code it showed (0: none).
  std::string message;
  std::uint32_t code = 0;
  std::chrono::milliseconds elapsed{0};

  // kSummary
  int updated = 0;
  int failed = 0;
  int skipped = 0;

  // kDiagnostic
  std::string line;
};

// An event of `kind` about `port` (none for the station as a whole).
inline StationEvent EventOn(StationEventKind kind, std::string port = {}) {
  StationEvent event;
  event.kind = kind;
  event.port = std::move(port);
  return event;
}

}  // namespace quillon::cli
