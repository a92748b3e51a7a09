/*
 * Reports a run that stops on the user's input before any adapter work. With --json it prints one
 * result object on the output stream; otherwise it prints one prefixed line on the error stream.
 * Either way it returns the status it was given.
 */
#include "cli/refusal.h"

#include <cstdio>

#include "cli/json_writer.h"

namespace quillon::cli {

ExitStatus ReportRefusal(const CliOptions& options, const Console& console, ExitStatus status,
                         const char* outcome, const std::string& error) {
  if (options.json) {
    JsonObject result;
    // Only info and station have their own names; every other command is reported as "update".
    const char* command = options.command == Command::kInfo      ? "info"
                          : options.command == Command::kStation ? "station"
                                                                 : "update";
    result.Add("command", command)
        .Add("outcome", outcome)
        .Add("status", ToInt(status))
        .Add("error", error);
    std::fprintf(console.out, "%s\n", result.Text().c_str());
    std::fflush(console.out);
  } else {
    std::fprintf(console.err, "quillon-cli: %s\n", error.c_str());
    std::fflush(console.err);
  }
  return status;
}

}  // namespace quillon::cli
