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

// How a failure ends the command; the engine's own, beside its table.
struct UpdateFailure;

class UpdateCommand {
 public:
  UpdateCommand(UpdateState& state, WindowServices& window, ImageTable images)
      : state_(state), window_(window), images_(images), commands_(state, window, &window) {}

  // The click handler of the "Update Firmware" button; runs to its end and
  // then tells the window how the run ended. The scanner starts no walk
  // from its start to its end, except while a message waits for the user.
  void OnUpdateFirmware();

 private:
  enum class ImageCheckResult { Stop, Use, Decline };

  // The command from the busy cursor to its last message.
  void Update();
  // Whether an image was chosen and sits in the image buffer; when not, the
  // step that stopped has told the user.
  [[nodiscard]] bool SelectImage();
  // On the image just loaded.
  ImageCheckResult CheckImage();
  // The second half of the command: program, verify, reset, tell.
  void ProgramDevice();
  // The reset command; once it went out the window is told.
  bool ResetDevice();
  // Shows a message; the last one shown is the outcome written to the
  // diagnostic log.
  PromptAnswer Tell(const std::string& text, const std::string& caption, PromptStyle style);
  // Sends the reset command, then shows the failure's message with its code
  // and caption "ERROR"; the run ends with the failure's outcome.
  void Fail(const UpdateFailure& failure);
  // Begin-programming, trailer and body writes, each one that goes out told
  // to the window; the failed step, or null.
  const UpdateFailure* WriteAllFlash();

  UpdateState& state_;
  WindowServices& window_;
  ImageTable images_;
  DeviceCommands commands_;
  UpdateOutcome outcome_;
  // The last message shown, "caption: text": the outcome's diagnostic line.
  std::array<char, 256> outcomeText_{};
};

}  // namespace quillon
