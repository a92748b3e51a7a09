#pragma once
// How quillon-cli update ended, as a value, and the result object --json
// prints for it.

#include <optional>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/console_window.h"
#include "cli/json_writer.h"
#include "cli/run_outcome.h"

namespace quillon::cli {

struct UpdateReport {
  RunOutcome outcome = RunOutcome::kDeviceError;
  // How the "Update Firmware" command ended, when it ran.
  std::optional<UpdateOutcome> engine;
  // Empty when no adapter in update mode was seen.
  std::string adapterPath;
  bool normalModeRequest = false;
  ProgrammingProgress progress;
  std::vector<ShownMessage> messages;
  std::vector<std::string> deniedNodes;
  // What the tool itself complained of, one line each.
  std::string error;
  std::vector<std::string> diagnostics;
};

JsonObject UpdateJson(const UpdateReport& report);

}  // namespace quillon::cli
