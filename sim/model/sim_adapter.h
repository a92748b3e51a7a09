#pragma once
// A model of the adapter's update-mode firmware, for tests and for the
// simulated-adapter programs: 32 KB of flash, a 16-byte identity, the five
// commands, a record of every report received, and injectable faults.
// Thread-safe: the engine and the scanner may reach it from two threads.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "engine/device_handle.h"
#include "engine/firmware_image.h"
#include "engine/update_state.h"

namespace quillon::sim {

struct SimFaults {
  // 1-based numbers of the report writes and answer reads that fail
  // (0: none). A failed write is not recorded and has no effect.
  int failWriteAt = 0;
  int failReadAt = 0;
  // Queries are recorded but never answered: reads wait and fail.
  bool neverAnswer = false;
  // The adapter disappears when report number N arrives: that write and every
  // later write and read fail (0: never).
  int vanishAtReport = 0;
  // Time the adapter takes per report it receives.
  std::chrono::milliseconds delayPerReport{0};
};

// The adapter starts in update mode with its flash all 0xFF. A
// begin-programming command with the right unlock value erases the flash and
// allows writes; writes before it (or after one with a wrong unlock value)
// are recorded and ignored, and so is a write whose count is not 1 to 56 or
// that would run past 0x7FFF. The reset command (counted) ends programming:
// writes are locked again until the next begin-programming. The adapter
// keeps answering through its open handles after a reset, so a test can
// count every reset command a run sends.
class SimAdapter {
 public:
  explicit SimAdapter(const DeviceIdentity& identity);

  // One output report arrives; false when it did not reach the adapter.
  bool Write(std::span<const std::uint8_t, protocol::kReportSize> report);
  // Takes the oldest pending answer, waiting up to waitLimit for one. A read
  // that fails loses the answer it would have taken.
  bool Read(std::span<std::uint8_t, protocol::kReportSize> report,
            std::chrono::milliseconds waitLimit);

  void SetFaults(const SimFaults& faults);

  // Off the bus: every write and read fails, a pending read at once.
  void Vanish();
  // Back on the bus, as an adapter unplugged and plugged in again: flash
  // and identity as they were, writes locked until the next
  // begin-programming, no answer pending.
  void Reappear();

  std::vector<Report> Received() const;
  std::array<std::uint8_t, kFlashSize> Flash() const;
  // The byte sum of the whole flash, as the query-checksum command answers.
  std::uint32_t Checksum() const;
  int ResetCount() const;
  bool Vanished() const;
  // Handles of OpenSimHandle that are open now, and that were ever opened.
  int OpenHandles() const;
  int HandlesOpened() const;

 private:
  friend class SimHandle;
  void HandleOpened();
  void HandleClosed();
  void Execute(const Report& report);
  void Answer(std::span<const std::uint8_t> payload);

  mutable std::mutex mutex_;
  std::condition_variable answered_;
  const DeviceIdentity identity_;
  SimFaults faults_;
  std::array<std::uint8_t, kFlashSize> flash_;
  std::vector<Report> received_;
  std::deque<Report> answers_;
  int writes_ = 0;  // write attempts, the failed ones included
  int reads_ = 0;   // read attempts
  int resets_ = 0;
  int openHandles_ = 0;
  int handlesOpened_ = 0;
  bool unlocked_ = false;
  bool vanished_ = false;
};

// A device handle that reaches the adapter directly, its reads waiting up to
// waitLimit; opening and releasing it are counted by the adapter.
std::shared_ptr<DeviceHandle> OpenSimHandle(std::shared_ptr<SimAdapter> adapter,
                                            std::chrono::milliseconds waitLimit);

// The identity the demo image in firmware/ is built for, so that a default
// adapter takes that image as an update: match byte 0x5A, version 0x00,
// product code 0x44 0x10, match block "QUILLON1", kept bytes 0x11 0x22 0x33,
// lock byte 0x00.
DeviceIdentity DefaultIdentity();

}  // namespace quillon::sim
