#pragma once
// quillon-cli update: wait for the adapter (asking a normal-mode adapter to
// restart in update mode on the way), then run the "Update Firmware" command
// on it with the console as its window.

#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/console_window.h"
#include "cli/exit_status.h"
#include "cli/platform.h"
#include "engine/firmware_image.h"

namespace quillon::cli {

// The exit status.
ExitStatus RunUpdate(const CliOptions& options, Platform& platform, const Console& console,
                     ImageTable images);

}  // namespace quillon::cli
