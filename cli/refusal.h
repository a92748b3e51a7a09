#pragma once
// A run that stops before it reaches the adapter, for a reason in the
// user's input: one line on the error stream, or with --json the result
// object alone.

#include <string>

#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/exit_status.h"

namespace quillon::cli {

// Returns `status`.
ExitStatus ReportRefusal(const CliOptions& options, const Console& console, ExitStatus status,
                         const char* outcome, const std::string& error);

}  // namespace quillon::cli
