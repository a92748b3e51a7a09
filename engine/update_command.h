#pragma once
// The "Update Firmware" command: query, select and check an image, program,
// verify, reset and tell the user.

#include <cstdint>
#include <string>

#include "device_commands.h"
#include "firmware_image.h"
#include "update_state.h"
#include "window_services.h"

namespace quillon {

enum class ImageCheckResult : int { Stop = 0, Use = 1, Decline = -1 };

class UpdateCommand {
 public:
  UpdateCommand(UpdateState& state, WindowServices& window, ImageTable images)
      : state_(state), window_(window), images_(images), commands_(state, window) {}

  // The click handler of the "Update Firmware" button; runs to its end.
  void OnUpdateFirmware();

  int SelectImage();
  ImageCheckResult CheckImage();
  void ProgramDevice();

 private:
  // Sends the reset command, then shows the message with caption "ERROR".
  void Fail(const std::string& message);
  // Begin-programming, trailer and body writes; the failed step's code or 0.
  std::uint32_t WriteAllFlash();

  UpdateState& state_;
  WindowServices& window_;
  ImageTable images_;
  DeviceCommands commands_;
};

}  // namespace quillon
