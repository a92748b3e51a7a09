// The session record reader on arbitrary text, and the replay of a record
// it takes on calls in any order. Input layout, front to back:
//   the record's text, up to a zero byte (or the end)
//   the calls on the replay, at most 64, each one byte whose value % 4
//   picks: opening interface number (next byte % 4), a report write (bit 2
//   set: the recorded report when the record's next operation is a write,
//   else the next 65 bytes), a report read, or a string request (the next
//   two bytes: index and length). Writes, reads and string requests go to
//   the interface opened last; without one they are not made.
// Promises checked:
//   - the reader ends with a recording, or an error "line N: what" of one
//     line without a control character, N from 1 to one past the last
//     line;
//   - the error is about the first bad line: the first N lines alone give
//     the same error, and (N > 1) the lines before it followed by an
//     outcome line read as a record, unless the line came after the
//     outcome;
//   - a record read begins with its start line and ends with its only
//     outcome line, whose status is an exit status, and its operations
//     follow the presence changes in order;
//   - the replay takes the record's next operation for a call of its kind,
//     answers as recorded and tells a divergence exactly when the bytes,
//     index or length differ; a call of another kind takes nothing, fails
//     and tells one.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "sim/record_line.h"
#include "sim/replay_hid_system.h"
#include "sim/session_recording.h"

namespace {

using quillon::Report;
using quillon::sim::RecordedOperation;
using quillon::sim::SessionRecording;
using Kind = RecordedOperation::Kind;

constexpr int kMostCalls = 64;
constexpr std::string_view kOutcomeLine = R"({"event":"outcome","outcome":"success","status":0})";

[[noreturn]] void Broken(const char* promise, const std::string& detail) {
  std::fprintf(stderr, "broken promise: %s: %s\n", promise, detail.c_str());
  std::abort();
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += lines[i] + "\n";
  return text;
}

std::optional<SessionRecording> Read(const std::string& text, std::string& error) {
  std::istringstream in(text);
  return quillon::sim::ReadSessionRecording(in, error);
}

std::string EventOf(const std::string& line) {
  std::string why;
  const auto parsed = quillon::sim::ParseRecordLine(line, why);
  if (!parsed) Broken("a line of a record read parses", line + ": " + why);
  const auto found = parsed->find("event");
  const std::string* event =
      found == parsed->end() ? nullptr : std::get_if<std::string>(&found->second);
  if (!event) Broken("a line of a record read has an event", line);
  return *event;
}

void CheckRefusal(const std::vector<std::string>& lines, const std::string& error) {
  if (std::ranges::any_of(error, [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    Broken("one line, no control character", error);
  if (!error.starts_with("line ")) Broken("names the line", error);
  const unsigned long number = std::strtoul(error.c_str() + 5, nullptr, 10);
  if (number < 1 || number > lines.size() + 1) Broken("line number", error);
  std::string again;
  if (number <= lines.size() && (Read(Joined(lines, number), again) || again != error))
    Broken("the first lines alone give the same error", error + " / " + again);
  if (number == 1 || error.ends_with(": a line after the outcome")) return;
  std::string before = Joined(lines, number - 1) + std::string(kOutcomeLine) + "\n";
  if (!Read(before, again))
    Broken("the lines before the bad one are a record", error + " / " + again);
}

void CheckRecording(const std::vector<std::string>& lines, const SessionRecording& recording) {
  if (lines.empty() || EventOf(lines.front()) != "start") Broken("begins with start", "");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (EventOf(lines[i]) == "outcome") Broken("one outcome, last", lines[i]);
  if (EventOf(lines.back()) != "outcome") Broken("ends with the outcome", lines.back());
  if (recording.status < 0 || recording.status > 255)
    Broken("an exit status", std::to_string(recording.status));
  std::size_t presence = 0;
  for (const RecordedOperation& operation : recording.operations) {
    if (operation.presenceBefore < presence || operation.presenceBefore > recording.presence.size())
      Broken("operations follow the presence changes", std::to_string(operation.presenceBefore));
    presence = operation.presenceBefore;
  }
}

// One call on the replay against what the record says of it.
class ReplayCheck {
 public:
  explicit ReplayCheck(const SessionRecording& recording)
      : recording_(recording), replay_(recording) {}

  void Call(quillon::fuzz::FuzzInput& input) {
    const std::uint8_t call = input.Byte();
    if (call % 4 == 0) {
      device_ = replay_.OpenInterface(input.Byte() % 4);
      if (device_) CheckShown(*device_);
      return;
    }
    if (!device_) return;
    const RecordedOperation* next = Next();
    const std::size_t divergences = replay_.Divergences().size();
    bool ok = false;
    bool differs = false;
    Kind kind = Kind::kWrite;
    if (call % 4 == 1) {
      Report report{};
      if (call & 4 && next && next->kind == Kind::kWrite)
        report = next->report;
      else
        input.Fill(std::span(report));
      ok = device_->WriteReport(report);
      differs = next && report != next->report;
    } else if (call % 4 == 2) {
      kind = Kind::kRead;
      Report report{};
      ok = device_->ReadReport(report);
      if (ok && (!next || report != next->report)) Broken("a read answers as recorded", "");
    } else {
      kind = Kind::kString;
      const std::uint8_t index = input.Byte();
      std::vector<std::uint8_t> buffer(input.Byte(), 0xA5);
      ok = device_->GetIndexedString(index, buffer);
      differs = next && (next->index != index || next->length != buffer.size());
    }
    const std::size_t told = replay_.Divergences().size() - divergences;
    if (!next || next->kind != kind) {
      if (ok || Next() != next || told != 1) Broken("a call of another kind takes nothing", "");
      return;
    }
    if (ok != next->ok) Broken("the call succeeds as recorded", "");
    if (Next() == next) Broken("a call of the next operation's kind takes it", "");
    if (told != (differs ? 1u : 0u)) Broken("a divergence told when the call differs", "");
  }

 private:
  const RecordedOperation* Next() const {
    const std::size_t taken = recording_.operations.size() - replay_.OperationsLeft();
    return taken < recording_.operations.size() ? &recording_.operations[taken] : nullptr;
  }

  // The interface shows one of the adapters the record saw arrive.
  void CheckShown(quillon::HidDevice& device) const {
    quillon::HidAttributes ids;
    if (!device.GetAttributes(ids)) Broken("an open interface has attributes", "");
    const bool arrived = std::ranges::any_of(recording_.presence, [&](const auto& change) {
      return change.arrival && change.ids == ids && change.path == device.Path();
    });
    if (!arrived) Broken("an interface shown arrived in the record", std::string(device.Path()));
  }

  const SessionRecording& recording_;
  quillon::sim::ReplayHidSystem replay_;
  std::unique_ptr<quillon::HidDevice> device_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quillon::fuzz::FuzzInput input(std::span(data, size));
  const std::string text = input.Text();
  const std::vector<std::string> lines = Lines(text);
  std::string error;
  const std::optional<SessionRecording> recording = Read(text, error);
  if (!recording) {
    CheckRefusal(lines, error);
    return 0;
  }
  CheckRecording(lines, *recording);
  ReplayCheck replay(*recording);
  for (int call = 0; call < kMostCalls && !input.AtEnd(); ++call) replay.Call(input);
  return 0;
}
