#pragma once
// A run that stops before it reaches the adapter, for a reason in the
// user's input: one line on the error stream, or with --json the result
// object alone.

#include <string>

#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/run_outcome.h"

namespace quillon::cli {

// Returns the outcome's exit status.
ExitStatus ReportRefusal(const CliOptions& options, const Console& console, RunOutcome outcome,
                         const std::string& error);

}  // namespace quillon::cli
