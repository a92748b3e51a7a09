#pragma once
// quillon-cli list: the adapters present, with mode, identifiers and path.

#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/platform.h"

namespace quillon::cli {

ExitStatus RunList(const CliOptions& options, Platform& platform, const Console& console);

}  // namespace quillon::cli
