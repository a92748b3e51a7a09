#pragma once
// The record of one update session, as JSON Lines: every report written
// and read on the adapter's handles, every string request, every arrival
// and removal of an adapter that the scanner saw, and the outcome last.
// Each line is written and flushed as it happens, so the file is whole up
// to the moment the program stopped. Safe from the scanner's and the
// engine's threads at once.
//
// Every line is one object with "t" (microseconds since the record began)
// and "event":
//   {"event":"start","program":"quillon-cli","version":V,"image":"built-in" or the file}
//   {"event":"arrival"|"removal","path":P,"vendorId":"1a34","productId":"f516",
//    "mode":"update"|"normal"}
//   {"event":"write"|"read","handle":N,"ok":true|false,"report":HEX}
//     (a failed read has no report)
//   {"event":"string","handle":N,"index":34,"length":16,"ok":true|false}
//   {"event":"outcome","outcome":NAME,"status":S[,"code":"0x80000015"]
//    [,"failedChecksumQueries":N]}
// Handles are numbered in the order the program opened them.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "cli/run_outcome.h"
#include "cli/json_writer.h"
#include "discovery/hid_system.h"
#include "engine/update_outcome.h"

namespace quillon::cli {

class SessionRecord {
 public:
  // Takes the file over; `image` is "built-in" or the image file's name.
  SessionRecord(std::FILE* file, const std::string& image);
  SessionRecord(const SessionRecord&) = delete;
  SessionRecord& operator=(const SessionRecord&) = delete;
  ~SessionRecord();

  void Arrival(const std::string& path, const HidAttributes& ids, bool updateMode);
  void Removal(const std::string& path, const HidAttributes& ids, bool updateMode);
  void Written(unsigned handle, std::span<const std::uint8_t> report, bool ok);
  // `report` is null for a failed read.
  void Read(unsigned handle, const std::uint8_t* report, bool ok);
  void StringRequest(unsigned handle, std::uint8_t index, std::size_t length, bool ok);
  // `engine` is how the "Update Firmware" command ended, when it ran.
  void Outcome(RunOutcome outcome, const std::optional<UpdateOutcome>& engine);
  // Why a line could not be written (the disk full, say); empty while every
  // line went out. The update does not stop for it.
  std::string WriteError() const;

 private:
  void Presence(const char* event, const std::string& path, const HidAttributes& ids,
                bool updateMode);
  // One line: the time, the event and what `fill` adds.
  void Write(const char* event, const std::function<void(JsonObject&)>& fill);

  std::FILE* const file_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  mutable std::mutex mutex_;
  int writeError_ = 0;  // errno of the first line that failed
};

}  // namespace quillon::cli
