#pragma once
// A station's output, written from a thread of its own: the threads that
// talk to adapters only hand it events, so that a terminal that does not
// take output holds no update. On a terminal it keeps a live line of the
// updates in progress below the event lines.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/console.h"
#include "cli/station/station_event.h"
#include "cli/station/station_text.h"

namespace quillon::cli {

class StationDisplay {
 public:
  // `inProgress` is asked on the display's thread, for the live line.
  StationDisplay(const Console& console, bool json,
                 std::function<std::vector<AdapterProgress>()> inProgress);
  StationDisplay(const StationDisplay&) = delete;
  StationDisplay& operator=(const StationDisplay&) = delete;
  // Every event posted is written first.
  ~StationDisplay();

  // From any thread; returns without writing anything.
  void Post(StationEvent event);

 private:
  void Run();
  void Write(const StationEvent& event);
  void DrawLiveLine();

  const Console console_;
  const bool json_;
  const bool live_;
  const std::function<std::vector<AdapterProgress>()> inProgress_;
  std::string liveLine_;

  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<StationEvent> events_;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace quillon::cli
