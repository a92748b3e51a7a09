#pragma once
// One adapter's update in a station, on a thread of its own with its own
// handle, engine state and window, so that a slow, failing or vanishing
// adapter holds no other. The thread starts with the object; the object
// joins it when it goes.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "cli/session_record.h"
#include "cli/station/station_event.h"
#include "cli/station/station_window.h"
#include "engine/device_handle.h"
#include "engine/firmware_image.h"
#include "engine/update_state.h"

namespace quillon::cli {

class AdapterWorker {
 public:
  // `record` may be null. `diagnostic` and `ended` are called on the
  // worker's thread: the first with each diagnostic line, the second once
  // the update has ended.
  AdapterWorker(std::string port, std::unique_ptr<DeviceHandle> handle, ImageTable images,
                bool allowDowngrade, std::unique_ptr<SessionRecord> record,
                std::function<void(const std::string&)> diagnostic, std::function<void()> ended);
  AdapterWorker(const AdapterWorker&) = delete;
  AdapterWorker& operator=(const AdapterWorker&) = delete;
  ~AdapterWorker();

  const std::string& Port() const { return port_; }
  bool Ended() const { return ended_.load(std::memory_order_acquire); }
  // How the turn came out; once Ended().
  const StationEvent& Result() const { return result_; }
  int Sent() const { return window_.Sent(); }
  int Total() const { return window_.Total(); }

 private:
  void Run(std::chrono::steady_clock::time_point start);
  StationEvent ResultOf(const UpdateOutcome& outcome, std::chrono::milliseconds elapsed) const;

  const std::string port_;
  const ImageTable images_;
  const std::unique_ptr<SessionRecord> record_;
  const std::function<void()> onEnded_;
  UpdateState state_;
  StationWindow window_;
  StationEvent result_;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

}  // namespace quillon::cli
