#pragma once
// The five commands of the adapter's update mode. Each takes the published
// handle once, at its start, and returns 1 for success and 0 for failure.

#include <cstdint>
#include <span>

#include "filler.h"
#include "update_state.h"
#include "window_services.h"

namespace quillon {

class DeviceCommands {
 public:
  DeviceCommands(UpdateState& state, UpdateButton& button) : state_(state), button_(button) {}

  int QueryDevice();
  int QueryChecksum();
  int ResetDevice();
  int BeginProgramming();
  // Sets bytes 2-5 and the data from byte 9 on; data may be longer than count
  // (the last body write carries 56 bytes and announces 48).
  int WriteFlash(std::uint16_t address, std::uint8_t count, std::span<const std::uint8_t> data);

 private:
  int SendReport(DeviceHandle* handle);
  int ReceiveReport(DeviceHandle* handle);
  // Report ID, lead byte, command number and filler in bytes 3-64.
  void PrepareCommand(protocol::Command command);
  int Query(protocol::Command command, DeviceHandle* handle);
  void Fill(std::size_t first, std::size_t last);

  UpdateState& state_;
  UpdateButton& button_;
  FillerGenerator filler_;
};

}  // namespace quillon
