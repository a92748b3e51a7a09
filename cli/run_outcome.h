#pragma once
// How a run of quillon-cli ends, as scripts see it: the outcome's name in
// --json and in the session record, its exit status and what it means.
// Every run that ends with a result ends with one of these; the help's
// exit statuses (exit_status.h) group them. The manual page and README
// list both tables, and a test holds them to these.

#include <cstdint>
#include <span>

#include "cli/exit_status.h"
#include "engine/update_outcome.h"

namespace quillon::cli {

enum class RunOutcome : std::uint8_t {
  kSuccess,
  kDeviceError,
  kResetWarning,
  kNoUpdateNeeded,
  kDowngradeDeclined,
  kPlainImageDeclined,
  kDifferentProduct,
  kImageRefused,
  kNoAdapter,
  kNoAccess,
  kImageUnreadable,
  kImageWrongSize,
  kImageChecksumMismatch,
  kImageOtherProduct,
  kRecordNotWritten,
  kImageBadHex,
  kImageHexUnnamed,
  kInterrupted,
};

struct RunOutcomeInfo {
  RunOutcome outcome;
  const char* name;
  ExitStatus status;
  const char* meaning;
};

// Every outcome, in the order of the exit statuses.
std::span<const RunOutcomeInfo> RunOutcomes();
const RunOutcomeInfo& Describe(RunOutcome outcome);

// How quillon-cli names the way the "Update Firmware" command ended.
RunOutcome OutcomeOf(UpdateResult result);

}  // namespace quillon::cli
