#pragma once
// The worker that finds the adapter: once per cycle it walks the present HID
// interfaces, asks a normal-mode adapter to restart in update mode, and
// publishes the handle of an update-mode adapter (or none). While an update
// command works with the adapter it starts no walk: the command's reset
// changes what is there.

#include <optional>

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
  // The pause, then a walk once no command works with the adapter, whose
  // result is published and set on the button unless the command's
  // activity changed during it (then another walk follows, once no command
  // works with the adapter).
  void ScanCycle();

 private:
  // Pauses, a cycle's pause at a time, while a command works with the
  // adapter; the command's activity then, or none when the run flag was
  // cleared meanwhile.
  std::optional<CommandActivity::Mark> AwaitIdleCommand();

  UpdateState& state_;
  HidSystem& hid_;
  UpdateButton& button_;
};

}  // namespace quillon
