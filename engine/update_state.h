#pragma once
// The state the update engine works on; the main window owns it for its
// whole life and the scanner publishes the device handle into it.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "engine/command_activity.h"
#include "engine/device_handle.h"
#include "engine/firmware_image.h"

namespace quillon {

// The 16 bytes the adapter answers to the query-device command.
struct DeviceIdentity {
  std::array<std::uint8_t, 16> bytes{};

  std::uint8_t MatchByte() const { return bytes[0]; }
  std::uint8_t Version() const { return bytes[1]; }
  std::span<const std::uint8_t, 2> ProductCode() const { return std::span(bytes).subspan<2, 2>(); }
  std::span<const std::uint8_t, 8> MatchBlock() const { return std::span(bytes).subspan<4, 8>(); }
  // Written back to flash 0x7FFC-0x7FFE when a signed image is programmed.
  std::span<const std::uint8_t, 3> KeptBytes() const { return std::span(bytes).subspan<12, 3>(); }
  // 0xFF forbids any update.
  std::uint8_t LockByte() const { return bytes[15]; }
};

struct UpdateState {
  UpdateState() { image.fill(0xFF); }

  // One buffer for both reports, rebuilt in place for every command: a byte
  // that a command does not set keeps what the previous command left there.
  std::array<std::uint8_t, 2 * protocol::kReportSize> reports{};
  std::span<std::uint8_t, protocol::kReportSize> OutputReport() {
    return std::span(reports).first<protocol::kReportSize>();
  }
  std::span<std::uint8_t, protocol::kReportSize> InputReport() {
    return std::span(reports).last<protocol::kReportSize>();
  }

  FirmwareImage image;
  DeviceIdentity identity;
  std::uint8_t plainImage = 1;
  std::uint32_t expectedChecksum = 0;
  std::uint32_t deviceChecksum = 0;

  // Shared with the scanner thread.
  PublishedDevice device;
  CommandActivity command;
  std::atomic<bool> runFlag{false};
  // The window's token for the running scanner thread; the scanner clears it
  // as its last touch of this state.
  std::atomic<const void*> scannerThread{nullptr};
};

}  // namespace quillon
