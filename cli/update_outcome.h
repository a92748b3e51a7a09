#pragma once
// What an "Update Firmware" command came to, told from the messages it
// showed: the last one decides, as it does for a person at the window.

#include <optional>
#include <string>
#include <vector>

#include "cli/console_window.h"
#include "cli/exit_status.h"

namespace quillon::cli {

struct UpdateOutcome {
  ExitStatus status = ExitStatus::kDeviceError;
  const char* name = "device-error";  // for --json
  // The error code of the last message, when it has one ("0x80000015").
  std::optional<std::string> code;
};

UpdateOutcome OutcomeOf(const std::vector<ShownMessage>& messages);

}  // namespace quillon::cli
