/*
 * Turns each StationEvent into either a line for people (StationLine) or the text of one JSON
 * object (StationJson), switching on the event's kind so that both forms carry the same facts.
 * LiveLine packs the progress of the updates in progress into one line that fits a given width.
 * Small helpers serve both forms: versions as two hex digits, elapsed time in seconds with one
 * decimal, and the turn result by name. Unlike the line, the JSON keeps a missing version as null
 * and keeps a message's line breaks.
 */
#include "cli/station/station_text.h"

#include <cstdio>

#include "cli/json_writer.h"
#include "text/hex.h"

namespace quillon::cli {
namespace {

// An absent version reads "unknown" instead of two hex digits.
std::string Version(const std::optional<std::uint8_t>& version) {
  return version ? text::HexValue(*version, 2) : "unknown";
}

std::string Seconds(std::chrono::milliseconds elapsed) {
  char text[32];
  // Integer milliseconds become seconds with one decimal, e.g. 1234 ms gives "1.2 s"; the 32-byte
  // buffer holds any such text.
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(elapsed.count()) / 1000.0);
  return text;
}

// kFailed breaks out of the switch to the shared return, and any value outside the enum also ends
// there as "failed".
const char* ResultName(TurnResult result) {
  switch (result) {
    case TurnResult::kUpdated:
      return "updated";
    case TurnResult::kSkipped:
      return "skipped";
    case TurnResult::kFailed:
      break;
  }
  return "failed";
}

// A message of several lines on one.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// JSON writes an absent version as null, where the line says "unknown", so scripts need not match
// on a word.
void AddVersion(JsonObject& object, std::string_view name,
                const std::optional<std::uint8_t>& version) {
  if (version)
    object.Add(name, text::HexValue(*version, 2));
  else
    object.AddNull(name);
}

}  // namespace

std::string StationLine(const StationEvent& event) {
  // Built for every kind, though kListening, kStopping and kSummary do not use it.
  const std::string port = "Port " + event.port + ": ";
  switch (event.kind) {
    case StationEventKind::kListening: {
      std::string ports;
      // Joins names with ", ", e.g. {"1-1", "1-2"} gives "1-1, 1-2"; an empty list switches the
      // wording to "plugged in".
      for (const std::string& name : event.ports) ports += (ports.empty() ? "" : ", ") + name;
      return "Station: updating every adapter " +
             (ports.empty() ? std::string("plugged in") : "on port " + ports) +
             ", each once; Ctrl-C ends it.";
    }
    case StationEventKind::kNormalModeRequest:
      return port + "the adapter is in normal mode: asked it to restart in update mode.";
    case StationEventKind::kStarted:
      return port + "updating the adapter...";
    case StationEventKind::kEnded:
      return port + ResultName(event.result) + ", firmware " + Version(event.versionBefore) +
             " -> " + Version(event.versionAfter) + ", in " + Seconds(event.elapsed) + ": " +
             OneLine(event.message);
    case StationEventKind::kFreed:
      return port + "empty; the next adapter plugged in here is updated.";
    case StationEventKind::kStopping:
      return "Station: stopping; the updates in progress finish, no other adapter is started.";
    case StationEventKind::kSummary:
      return "Station: " + std::to_string(event.updated) + " updated, " +
             std::to_string(event.failed) + " failed, " + std::to_string(event.skipped) +
             " skipped.";
    case StationEventKind::kDiagnostic:
      return port + event.line;
  }
  // Reached only for a kind outside the enum, which yields an empty line.
  return {};
}

std::string StationJson(const StationEvent& event) {
  JsonObject object;
  switch (event.kind) {
    case StationEventKind::kListening:
      object.Add("event", "listening").Add("ports", event.ports);
      break;
    case StationEventKind::kNormalModeRequest:
      object.Add("event", "normal-mode-request").Add("port", event.port);
      break;
    case StationEventKind::kStarted:
      object.Add("event", "started").Add("port", event.port);
      break;
    case StationEventKind::kEnded:
      object.Add("event", "ended").Add("port", event.port).Add("result", ResultName(event.result));
      object.Add("outcome", event.outcome).Add("status", ToInt(event.status));
      // The code is added only when nonzero, as eight hex digits.
      if (event.code) object.Add("code", text::HexValue(event.code, 8));
      AddVersion(object, "versionBefore", event.versionBefore);
      AddVersion(object, "versionAfter", event.versionAfter);
      object.Add("message", event.message);
      object.Add("milliseconds", static_cast<long long>(event.elapsed.count()));
      break;
    case StationEventKind::kFreed:
      object.Add("event", "freed").Add("port", event.port);
      break;
    case StationEventKind::kStopping:
      object.Add("event", "stopping");
      break;
    case StationEventKind::kSummary:
      object.Add("event", "summary").Add("updated", event.updated).Add("failed", event.failed);
      object.Add("skipped", event.skipped).Add("status", ToInt(event.status));
      break;
    case StationEventKind::kDiagnostic:
      object.Add("event", "diagnostic").Add("port", event.port).Add("line", event.line);
      break;
  }
  return object.Text();
}

std::string LiveLine(const std::vector<AdapterProgress>& inProgress, std::size_t width) {
  std::string line;
  for (const AdapterProgress& adapter : inProgress) {
    // Integer percent, e.g. 1 of 3 sent gives 33; a total of 0, before programming has a size,
    // shows 0 and avoids dividing by zero.
    const int percent = adapter.total > 0 ? adapter.sent * 100 / adapter.total : 0;
    std::string part = "Port " + adapter.port + ": " + std::to_string(percent) + "%";
    if (!line.empty()) part = "   " + part;
    // Stops at the first part that does not fit, so later adapters are left out whole. The width
    // is counted in bytes. With a width of 10, the first part, "Port 1-1: 45%" at 13 bytes,
    // already fails, and the line is empty.
    if (line.size() + part.size() > width) break;
    line += part;
  }
  return line;
}

}  // namespace quillon::cli
