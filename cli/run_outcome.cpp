/*
 * Gives each way a run can end a name, an exit status and a meaning, and converts the engine's
 * update result into one of these outcomes. RunOutcomes holds one static table with a row for each
 * of the 18 enumerators. Describe and every caller that prints an outcome read from that table.
 * Several outcomes share one exit status, so a status alone does not identify the outcome.
 */
#include "cli/run_outcome.h"

#include <algorithm>

namespace quillon::cli {

std::span<const RunOutcomeInfo> RunOutcomes() {
  using enum RunOutcome;
  // The array is static, so the span returned below stays valid for the whole program.
  // Downgrade-declined, plain-image-declined and no-update-needed all map to
  // ExitStatus::kNoUpdateNeeded.
  static constexpr RunOutcomeInfo kOutcomes[] = {
      {kSuccess, "success", ExitStatus::kSuccess, "the adapter was updated, verified and reset"},
      {kDeviceError, "device-error", ExitStatus::kDeviceError,
       "a command did not reach the adapter or got no answer, or the checksum did not match"},
      {kResetWarning, "reset-warning", ExitStatus::kResetWarning,
       "updated and verified, but the reset command failed"},
      {kNoUpdateNeeded, "no-update-needed", ExitStatus::kNoUpdateNeeded,
       "no image is an update for the adapter's version"},
      {kDowngradeDeclined, "downgrade-declined", ExitStatus::kNoUpdateNeeded,
       "the downgrade was declined"},
      {kPlainImageDeclined, "plain-image-declined", ExitStatus::kNoUpdateNeeded,
       "the plain image was declined"},
      {kDifferentProduct, "different-product", ExitStatus::kDifferentProduct,
       "no image is for the adapter's product"},
      {kImageRefused, "image-refused", ExitStatus::kImageRefused,
       "the adapter is locked, or the image is not its firmware"},
      {kNoAdapter, "no-adapter", ExitStatus::kNoAdapter, "no adapter was found in time"},
      {kNoAccess, "no-access", ExitStatus::kNoAccess,
       "the adapter's device node may not be opened by this user"},
      {kImageUnreadable, "image-unreadable", ExitStatus::kImageUnreadable,
       "the --image file is missing or cannot be read"},
      {kImageWrongSize, "image-wrong-size", ExitStatus::kImageWrongSize,
       "the --image file is not 32800 bytes long"},
      {kImageChecksumMismatch, "image-checksum-mismatch", ExitStatus::kImageChecksumMismatch,
       "the --image file's header checksum does not match its flash content"},
      {kImageOtherProduct, "image-other-product", ExitStatus::kImageOtherProduct,
       "the --image file is signed for another product"},
      {kRecordNotWritten, "record-not-written", ExitStatus::kRecordNotWritten,
       "the --record file cannot be created, or is there without --force"},
      {kImageBadHex, "image-bad-hex", ExitStatus::kImageBadHex,
       "the --image file is Intel HEX, but a record of it cannot be read or programmed"},
      {kImageHexUnnamed, "image-hex-unnamed", ExitStatus::kImageHexUnnamed,
       "the --image file is Intel HEX without a .hex or .ihx name"},
      {kInterrupted, "interrupted", ExitStatus::kInterrupted, "stopped by Ctrl-C while waiting"},
  };
  return kOutcomes;
}

// Looks the outcome up by the table's outcome field and returns a reference into the static table.
// The end iterator is never dereferenced because each enumerator has a row.
const RunOutcomeInfo& Describe(RunOutcome outcome) {
  const auto outcomes = RunOutcomes();
  return *std::ranges::find(outcomes, outcome, &RunOutcomeInfo::outcome);
}

// Maps the engine's result onto a run outcome. A failed verify is folded into device-error, which
// matches the meaning text for kDeviceError that mentions a checksum mismatch.
RunOutcome OutcomeOf(UpdateResult result) {
  switch (result) {
    case UpdateResult::kSuccess:
      return RunOutcome::kSuccess;
    case UpdateResult::kResetWarning:
      return RunOutcome::kResetWarning;
    case UpdateResult::kDeviceError:
    case UpdateResult::kVerifyFailed:
      return RunOutcome::kDeviceError;
    case UpdateResult::kNoUpdateNeeded:
      return RunOutcome::kNoUpdateNeeded;
    case UpdateResult::kDifferentProduct:
      return RunOutcome::kDifferentProduct;
    case UpdateResult::kImageRefused:
      return RunOutcome::kImageRefused;
    case UpdateResult::kDowngradeDeclined:
      // The user kept the newer firmware: nothing was changed.
      return RunOutcome::kDowngradeDeclined;
    case UpdateResult::kNoAdapter:
      return RunOutcome::kNoAdapter;
  }
  // This is reached only by a value outside the listed enumerators, which is then reported as a
  // device error.
  return RunOutcome::kDeviceError;
}

}  // namespace quillon::cli
