#pragma once
// quillon-cli info: the built-in image's header fields and, when an adapter
// in update mode is present, its identity, without programming anything.

#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/platform.h"
#include "engine/firmware_image.h"

namespace quillon::cli {

ExitStatus RunInfo(const CliOptions& options, Platform& platform, const Console& console,
                   ImageTable images);

}  // namespace quillon::cli
