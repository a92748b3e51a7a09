#pragma once
// What quillon-cli says about how an "Update Firmware" command ended: its
// exit status and its name in --json.

#include "cli/exit_status.h"
#include "engine/update_outcome.h"

namespace quillon::cli {

struct OutcomeReport {
  ExitStatus status;
  const char* name;
};

OutcomeReport ReportOf(UpdateResult result);

}  // namespace quillon::cli
