#pragma once
// The worker that finds the adapter: once per cycle it walks the present HID
// interfaces, asks a normal-mode adapter to restart in update mode, and
// publishes the handle of an update-mode adapter (or none).

#include <array>
#include <cstdint>

#include "discovery/hid_system.h"
#include "engine/adapter_protocol.h"
#include "engine/update_state.h"
#include "engine/window_services.h"

namespace quillon {

class DeviceScanner {
 public:
  DeviceScanner(UpdateState& state, HidSystem& hid, UpdateButton& button)
      : state_(state), hid_(hid), button_(button) {}

  // The thread procedure: cycles while the run flag is set, then clears the
  // thread reference in the state and returns the exit code 1.
  int Run();
  void ScanCycle();

 private:
  void SendNormalModeRequest(HidDevice& device);

  UpdateState& state_;
  HidSystem& hid_;
  UpdateButton& button_;
  std::array<std::uint8_t, 256> scratch_{};
};

}  // namespace quillon
