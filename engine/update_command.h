#pragma once
// The "Update Firmware" command: query, select and check an image, program,
// verify, reset and tell the user.

#include <array>
#include <cstdint>
#include <string>

#include "engine/device_commands.h"
#include "engine/firmware_image.h"
#include "engine/update_outcome.h"
#include "engine/update_state.h"
#include "engine/window_services.h"

namespace quillon {

enum class ImageCheckResult : int { Stop = 0, Use = 1, Decline = -1 };

class UpdateCommand {
 public:
  UpdateCommand(UpdateState& state, WindowServices& window, ImageTable images)
      : state_(state), window_(window), images_(images), commands_(state, window, &window) {}

  // The click handler of the "Update Firmware" button; runs to its end and
  // then tells the window how the run ended. The scanner starts no walk
  // from its start to its end, except while a message waits for the user.
  void OnUpdateFirmware();

  int SelectImage();
  ImageCheckResult CheckImage();
  void ProgramDevice();

 private:
  // The command from the busy cursor to its last message.
  void Update();
  // Shows a message; the last one shown is the outcome written to the
  // diagnostic log.
  PromptAnswer Tell(const std::string& text, const std::string& caption, PromptStyle style);
  // Sends the reset command, then shows `format` with the outcome's code
  // and caption "ERROR"; the run ends with `outcome`.
  void Fail(const char* format, const UpdateOutcome& outcome);
  // Begin-programming, trailer and body writes, each one that goes out told
  // to the window; the failed step, or null.
  const UpdateOutcome* WriteAllFlash();

  UpdateState& state_;
  WindowServices& window_;
  ImageTable images_;
  DeviceCommands commands_;
  UpdateOutcome outcome_;
  // The last message shown, "caption: text": the outcome's diagnostic line.
  std::array<char, 256> outcomeText_{};
};

}  // namespace quillon
