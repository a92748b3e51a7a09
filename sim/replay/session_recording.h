#pragma once
// A session record read back: what reached the adapter and what it
// answered, in order, and when an adapter arrived or left.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "discovery/hid_system.h"
#include "engine/device_handle.h"

namespace quillon::sim {

struct RecordedPresence {
  bool arrival = true;  // or a removal
  std::string path;
  HidAttributes ids;
  bool operator==(const RecordedPresence&) const = default;
};

struct RecordedOperation {
  enum class Kind { kWrite, kRead, kString };
  Kind kind = Kind::kWrite;
  bool ok = false;
  // What was written, or read when the read succeeded.
  Report report{};
  // Of a string request.
  std::uint8_t index = 0;
  std::size_t length = 0;
  // How many presence changes the record holds before this operation.
  std::size_t presenceBefore = 0;

  // The same call with the same result; the timing around it aside.
  bool SameAs(const RecordedOperation& other) const {
    return kind == other.kind && ok == other.ok && report == other.report && index == other.index &&
           length == other.length;
  }
};

struct SessionRecording {
  std::vector<RecordedPresence> presence;
  std::vector<RecordedOperation> operations;
  std::string outcome;
  int status = -1;
};

// Nothing, with `error` set to "line N: what", when a line is not one of a
// session record, the record does not begin with its start line, or has no
// outcome line at its end.
std::optional<SessionRecording> ReadSessionRecording(std::istream& in, std::string& error);

}  // namespace quillon::sim
