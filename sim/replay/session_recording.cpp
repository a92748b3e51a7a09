/*
 * Reads a session record line by line. ParseRecordLine turns each line into a flat JSON object,
 * then Take checks its "event" and folds it into a SessionRecording. The first line must be the
 * start line. Arrival and removal lines add to the presence list; string, write and read lines add
 * operations stamped with how many presence changes came before them. The outcome line sets the
 * status, which ends the record, and any error stops reading and is reported with its 1-based line
 * number.
 */
#include "sim/replay/session_recording.h"

#include <charconv>

#include "sim/replay/record_line.h"

namespace quillon::sim {
namespace {

// A field of the wanted type, or a description of what is missing.
template <typename T>
const T* Field(const RecordLine& line, std::string_view name, std::string& error) {
  // A missing field and one of another JSON kind both give null and the same message. std::less<>
  // lets a string_view look the name up without building a string.
  const auto found = line.find(name);
  const T* value = found == line.end() ? nullptr : std::get_if<T>(&found->second);
  if (!value) error = "no " + std::string(name) + " of the right kind";
  return value;
}

bool HexBytes(const std::string& text, std::uint8_t* bytes, std::size_t count) {
  // Exactly two hex digits per byte, upper or lower case. Example: "1a2B" with count 2 gives 0x1A,
  // 0x2B.
  if (text.size() != 2 * count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    unsigned value = 0;
    const char* first = text.data() + 2 * i;
    const auto [end, failure] = std::from_chars(first, first + 2, value, 16);
    // `end` must pass both digits, so a digit followed by a non-hex character fails.
    if (failure != std::errc() || end != first + 2) return false;
    bytes[i] = static_cast<std::uint8_t>(value);
  }
  return true;
}

bool Id(const RecordLine& line, std::string_view name, std::uint16_t& id, std::string& error) {
  const std::string* text = Field<std::string>(line, name, error);
  std::uint8_t bytes[2];
  if (!text || !HexBytes(*text, bytes, 2)) {
    // When the field is missing, Field has already set the error; only a malformed value
    // overwrites it.
    if (text) error = std::string(name) + " is not four hex digits";
    return false;
  }
  // The first byte is the high one: "1234" gives 0x1234.
  id = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
  return true;
}

// One line into the recording, the first of the record when `first`; false
// with `error` set when it is not one.
bool Take(const RecordLine& line, bool first, SessionRecording& recording, std::string& error) {
  const std::string* event = Field<std::string>(line, "event", error);
  if (!event) return false;
  // The start event must come first and only first; a first line of another event, or a later
  // start, fails.
  if (first != (*event == "start")) {
    error = first ? "the record does not begin with a start line" : "a second start line";
    return false;
  }
  if (*event == "start") return true;
  if (*event == "arrival" || *event == "removal") {
    RecordedPresence presence;
    presence.arrival = *event == "arrival";
    const std::string* path = Field<std::string>(line, "path", error);
    if (!path || !Id(line, "vendorId", presence.ids.vendorId, error) ||
        !Id(line, "productId", presence.ids.productId, error))
      return false;
    presence.path = *path;
    recording.presence.push_back(std::move(presence));
    return true;
  }
  if (*event == "outcome") {
    const std::string* outcome = Field<std::string>(line, "outcome", error);
    // Both lookups run before the check, so when both fields are missing the error names the
    // status.
    const long long* status = Field<long long>(line, "status", error);
    if (!outcome || !status) return false;
    // An exit status; another number would read as no outcome, or as one.
    if (*status < 0 || *status > 255) {
      error = "status out of range";
      return false;
    }
    recording.outcome = *outcome;
    // The status is now at least 0, which ReadSessionRecording takes as the end of the record.
    recording.status = static_cast<int>(*status);
    return true;
  }

  if (*event != "string" && *event != "write" && *event != "read") {
    error = "unknown event " + RecordString(*event);
    return false;
  }
  RecordedOperation operation;
  // The replay uses this count to rebuild which adapters were present when the operation happened.
  operation.presenceBefore = recording.presence.size();
  const bool* ok = Field<bool>(line, "ok", error);
  // A whole-number handle must be present but is not kept: the replay takes operations in order,
  // whatever handle asks.
  if (!ok || !Field<long long>(line, "handle", error)) return false;
  operation.ok = *ok;
  if (*event == "string") {
    operation.kind = RecordedOperation::Kind::kString;
    const long long* index = Field<long long>(line, "index", error);
    const long long* length = Field<long long>(line, "length", error);
    if (!index || !length) return false;
    // The index must fit the one-byte field it is cast to, and the length is capped at 0xFFFF.
    if (*index < 0 || *index > 0xFF || *length < 0 || *length > 0xFFFF) {
      error = "index or length out of range";
      return false;
    }
    operation.index = static_cast<std::uint8_t>(*index);
    operation.length = static_cast<std::size_t>(*length);
  } else {
    operation.kind =
        *event == "write" ? RecordedOperation::Kind::kWrite : RecordedOperation::Kind::kRead;
    // A failed read moved nothing.
    if (operation.kind == RecordedOperation::Kind::kWrite || operation.ok) {
      // A failed read skips this, leaving the report all zero for SameAs to compare.
      const std::string* report = Field<std::string>(line, "report", error);
      if (!report) return false;
      // The hex must fill the whole Report: two digits per byte, no more and no fewer.
      if (!HexBytes(*report, operation.report.data(), operation.report.size())) {
        error = "the report is not 65 bytes in hex";
        return false;
      }
    }
  }
  recording.operations.push_back(operation);
  return true;
}

}  // namespace

std::optional<SessionRecording> ReadSessionRecording(std::istream& in, std::string& error) {
  SessionRecording recording;
  unsigned number = 0;
  bool ended = false;
  for (std::string text; std::getline(in, text);) {
    ++number;
    const auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(number) + ": " + what;
      return std::nullopt;
    };
    // Any line after the outcome fails, including an empty one.
    if (ended) return fail("a line after the outcome");
    std::string why;
    const std::optional<RecordLine> line = ParseRecordLine(text, why);
    if (!line || !Take(*line, number == 1, recording, why)) return fail(why);
    // The status starts at -1, and only an outcome line sets it, to a value from 0 to 255.
    ended = recording.status >= 0;
  }
  if (!ended) {
    error = "line " + std::to_string(number + 1) + ": no outcome: the record is cut short";
    return std::nullopt;
  }
  return recording;
}

}  // namespace quillon::sim
