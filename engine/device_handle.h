#pragma once
// One open HID interface of the adapter, as the update engine uses it.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

#include "adapter_protocol.h"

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
};

// The handle the scanner publishes once per cycle and the engine takes once
// per command. A command holds its own reference, so a handle the scanner
// replaces stays open until the command that took it has finished.
class PublishedDevice {
 public:
  void Publish(std::shared_ptr<DeviceHandle> handle) { current_.store(std::move(handle)); }
  std::shared_ptr<DeviceHandle> Take() const { return current_.load(); }

 private:
  std::atomic<std::shared_ptr<DeviceHandle>> current_;
};

}  // namespace quillon
