/*
 * Pairs each exit status with a one-line meaning for the help's table. ExitStatuses hands out a
 * view of one static array, so callers read it in place and nothing is built on each call.
 */
#include "cli/exit_status.h"

namespace quillon::cli {

// The entries run in the enum's numeric order, 0 to 15 and then kInterrupted at 130. The help
// shows them in this order, so a new status goes in at the place it should appear.
std::span<const ExitStatusInfo> ExitStatuses() {
  // Being static, the array lives for the whole program, so the span returned below never refers
  // to storage that has gone.
  static constexpr ExitStatusInfo kStatuses[] = {
      {ExitStatus::kSuccess, "the adapter was updated, verified and reset"},
      {ExitStatus::kDeviceError,
       "the adapter did not take a command or answer it, or its checksum did not match"},
      {ExitStatus::kUsage, "the command line is wrong"},
      {ExitStatus::kResetWarning,
       "updated and verified, but the reset command failed: press the adapter's reset key"},
      {ExitStatus::kNoUpdateNeeded,
       "the adapter needs no update, or its downgrade or the plain image was declined; nothing "
       "was changed"},
      {ExitStatus::kDifferentProduct, "the adapter says the image is for a different product"},
      {ExitStatus::kImageRefused, "the adapter refuses the image (locked, or not its firmware)"},
      {ExitStatus::kNoAdapter, "no adapter was found in time"},
      {ExitStatus::kNoAccess, "the adapter's device node may not be opened by this user"},
      {ExitStatus::kImageUnreadable, "the --image file is missing or cannot be read"},
      {ExitStatus::kImageWrongSize, "the --image file is not 32800 bytes long"},
      {ExitStatus::kImageChecksumMismatch,
       "the --image file is signed, but its header's checksum does not match its flash content"},
      {ExitStatus::kImageOtherProduct,
       "the --image file is signed for another product than this program's adapter"},
      {ExitStatus::kRecordNotWritten,
       "the --record file cannot be created, or is there and --force was not given"},
      {ExitStatus::kImageBadHex,
       "the --image file is Intel HEX (*.hex, *.ihx), but a record of it cannot be read or "
       "programmed"},
      {ExitStatus::kImageHexUnnamed,
       "the --image file is Intel HEX, but its name does not end in .hex or .ihx"},
      {ExitStatus::kInterrupted, "stopped by Ctrl-C while waiting; nothing was changed"},
  };
  // The array becomes a span of its own length, 17 entries as listed.
  return kStatuses;
}

}  // namespace quillon::cli
