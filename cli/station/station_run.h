#pragma once
// quillon-cli station: updates every adapter that is present or arrives,
// each once, several at a time, until Ctrl-C, --count adapters or --idle
// seconds with nothing left to do.

#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/platform.h"
#include "engine/firmware_image.h"

namespace quillon::cli {

// 0 when every adapter whose turn came ended well (updated, or skipped as
// needing no update or as a downgrade), otherwise the status of the first
// that did not.
ExitStatus RunStation(const CliOptions& options, Platform& platform, const Console& console,
                      ImageTable images);

}  // namespace quillon::cli
