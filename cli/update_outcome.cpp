/*
 * Maps each engine UpdateResult to the exit status and --json name that quillon-cli reports. A
 * declined downgrade shares the no-update-needed status but keeps its own name. Several results
 * fall through to the device-error case at the end.
 */
#include "cli/update_outcome.h"

namespace quillon::cli {

OutcomeReport ReportOf(UpdateResult result) {
  switch (result) {
    case UpdateResult::kSuccess:
      return {ExitStatus::kSuccess, "success"};
    case UpdateResult::kResetWarning:
      return {ExitStatus::kResetWarning, "reset-warning"};
    // Both break out to the device-error return below, so a failed verify is reported as
    // "device-error". Any value outside the enum ends there too.
    case UpdateResult::kDeviceError:
    case UpdateResult::kVerifyFailed:
      break;
    case UpdateResult::kNoUpdateNeeded:
      return {ExitStatus::kNoUpdateNeeded, "no-update-needed"};
    case UpdateResult::kDifferentProduct:
      return {ExitStatus::kDifferentProduct, "different-product"};
    case UpdateResult::kImageRefused:
      return {ExitStatus::kImageRefused, "image-refused"};
    case UpdateResult::kDowngradeDeclined:
      // The user kept the newer firmware: nothing was changed.
      return {ExitStatus::kNoUpdateNeeded, "downgrade-declined"};
    case UpdateResult::kNoAdapter:
      return {ExitStatus::kNoAdapter, "no-adapter"};
  }
  return {ExitStatus::kDeviceError, "device-error"};
}

}  // namespace quillon::cli
