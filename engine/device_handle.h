#pragma once
// One open HID interface of the adapter, as the update engine uses it.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/adapter_protocol.h"

namespace quillon {

using Report = std::array<std::uint8_t, protocol::kReportSize>;

// How long one report write or read may wait for the adapter; a wait that
// runs out counts as a failed write or read, so a silent adapter cannot
// freeze the tool.
inline constexpr std::chrono::milliseconds kReportWaitLimit{3000};

// How long the input of a handle must stay quiet before a query's write,
// where the handle cannot tell how its device is polled. A report the
// adapter sent before the query began may still be on its way: in the
// adapter's interrupt endpoint until the host's next poll (10 ms for a
// full-speed device polled at that rate, as the adapter is), then through
// the system's HID stack.
inline constexpr std::chrono::milliseconds kInputSettleTime{20};

// Releasing the object closes the handle.
class DeviceHandle {
 public:
  virtual ~DeviceHandle() = default;
  // Both block until the report has moved, the wait limit ran out or the
  // device failed; true only when the report moved.
  virtual bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) = 0;
  virtual bool ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) = 0;
  // Drops the input reports already queued on this handle at once, where
  // the system can. Handles without a queue have nothing to do.
  virtual void DiscardQueuedInput() {}
  // Waits up to `wait` for one input report and drops it: true when one was
  // dropped. A report that does not come is no failure of the handle.
  // Handles without a queue have none to wait for.
  virtual bool DropNextInput(std::chrono::milliseconds /*wait*/) { return false; }
  // How long this handle's input must stay quiet before a query's write:
  // long enough for a report its device sent before the query began to
  // arrive. Handles that know how often the host polls the device say so.
  virtual std::chrono::milliseconds InputSettleTime() const { return kInputSettleTime; }
  // The call that failed last on this handle and why, for diagnosis; empty
  // when the handle cannot tell.
  virtual std::string DescribeLastFailure() const { return {}; }
};

// Before a query's write: drops the input reports the handle holds and those
// still on their way, until none has come for the handle's settle time, so
// that a late answer to an earlier query or a report the adapter sent
// unasked is never read as the answer. A device that keeps sending holds the
// query for at most 65 settle times.
void DropInputUntilQuiet(DeviceHandle& handle);

// The handle the scanner publishes once per cycle and the engine takes once
// per command. A command holds its own reference, so a handle the scanner
// replaces stays open until the command that took it has finished, and is
// closed then.
//
// No lock. Publishing is done by one thread at a time (the scanner); taking
// by any thread. A take counts itself in while it copies the reference, and
// the publisher frees the slot it replaced once no take is copying, which
// is a matter of instructions. (The standard library's atomic shared_ptr is
// not used: the one in GCC 12 releases its internal lock with relaxed
// ordering in load(), a race that ThreadSanitizer reports.)
class PublishedDevice {
 public:
  PublishedDevice() = default;
  PublishedDevice(const PublishedDevice&) = delete;
  PublishedDevice& operator=(const PublishedDevice&) = delete;
  ~PublishedDevice();

  // Null publishes none.
  void Publish(std::shared_ptr<DeviceHandle> handle);
  // Null when none is published.
  std::shared_ptr<DeviceHandle> Take() const;

 private:
  struct Slot {
    std::shared_ptr<DeviceHandle> handle;
  };

  std::atomic<Slot*> current_{nullptr};
  mutable std::atomic<int> taking_{0};
};

}  // namespace quillon
