#pragma once
// The adapter as it shows itself on the bus: in normal mode under one of the
// normal-mode identities, or in update mode, where SimAdapter serves it. The
// normal-mode request restarts it in update mode and a reset command
// restarts it in normal mode; while it restarts it is absent. It can also be
// unplugged and plugged in again, whatever it was doing. Time is passed
// in by the caller, so a test can run it on a simulated clock and a program
// on a real one. Thread-safe.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "discovery/hid_system.h"
#include "sim/model/sim_adapter.h"

namespace quillon::sim {

enum class AdapterMode { Absent, Normal, Update };

// One re-enumeration of the adapter: a handle opened during an earlier
// appearance no longer reaches it.
struct AdapterAppearance {
  AdapterMode mode = AdapterMode::Absent;
  unsigned number = 0;
  bool operator==(const AdapterAppearance&) const = default;
};

struct StringRequest {
  std::uint8_t index = 0;
  std::size_t length = 0;
  bool operator==(const StringRequest&) const = default;
};

class ModeSwitchingAdapter {
 public:
  // startMode is Normal or Update; a restart, either way, takes restartTime.
  ModeSwitchingAdapter(std::shared_ptr<SimAdapter> adapter, AdapterMode startMode,
                       std::uint16_t normalModeProductId, std::chrono::milliseconds restartTime);

  // What the adapter shows at `now`, after any restart due by then. An
  // adapter that vanished stays absent until it is plugged in.
  AdapterAppearance AppearanceAt(std::chrono::milliseconds now);

  // Absent, also in the middle of a report, until plugged in.
  void Unplug();
  // Present again in update mode, where an adapter starts that was cut off
  // in the middle of an update: a new appearance, with the flash as it was
  // left and the same identity. A restart still due is dropped.
  void PlugIn();

  HidAttributes Attributes(AdapterMode mode) const;

  // An indexed-string request that reached the adapter, recorded in any mode.
  // Only the normal-mode firmware answers; the protocol's exact sequence of
  // requests makes it restart in update mode.
  bool TakeStringRequest(std::uint8_t index, std::span<std::uint8_t> buffer,
                         std::chrono::milliseconds now);
  // The string request with this 1-based number fails (0: none).
  void FailStringRequestAt(int number);
  std::vector<StringRequest> StringRequests() const;

  SimAdapter& Adapter() const { return *adapter_; }

 private:
  void Advance(std::chrono::milliseconds now);
  void Restart(AdapterMode into, std::chrono::milliseconds now);

  const std::shared_ptr<SimAdapter> adapter_;
  const std::uint16_t normalModeProductId_;
  const std::chrono::milliseconds restartTime_;

  mutable std::mutex mutex_;
  AdapterMode mode_;  // Absent while restarting
  AdapterMode restartInto_ = AdapterMode::Absent;
  std::chrono::milliseconds restartDoneAt_{0};
  unsigned appearance_ = 1;
  int resetsSeen_ = 0;
  // How many requests of the normal-mode sequence arrived in a row.
  std::size_t sequenceProgress_ = 0;
  std::vector<StringRequest> requests_;
  int failRequestAt_ = 0;
};

}  // namespace quillon::sim
