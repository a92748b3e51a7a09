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

// Releasing the object closes the handle.
class DeviceHandle {
 public:
  virtual ~DeviceHandle() = default;
  // Both block until the report has moved, the wait limit ran out or the
  // device failed; true only when the report moved.
  virtual bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) = 0;
  virtual bool ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) = 0;
  // Drops the input reports already queued on this handle: a late answer to
  // an earlier query, or a report the adapter sent unasked, must not be read
  // as the answer to the next one. Handles without a queue have nothing to do.
  virtual void DiscardQueuedInput() {}
  // The call that failed last on this handle and why, for diagnosis; empty
  // when the handle cannot tell.
  virtual std::string DescribeLastFailure() const { return {}; }
};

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
