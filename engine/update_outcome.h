#pragma once
// How a run of the "Update Firmware" command ended, as a value beside the
// messages it showed.

#include <cstdint>

namespace quillon {

enum class UpdateResult : std::uint8_t {
  kSuccess,            // programmed, verified and reset
  kResetWarning,       // programmed and verified, but the reset command failed
  kDeviceError,        // a device command failed; `step` and `code` say which
  kVerifyFailed,       // "Update Fail!": the checksum differed or never came
  kNoUpdateNeeded,     // no image is an update for the adapter's version
  kDifferentProduct,   // no image in the table is for this product
  kImageRefused,       // locked, or not its firmware; `code` says which
  kDowngradeDeclined,  // the user answered No; nothing was programmed
  kNoAdapter,          // no adapter was published when the command started
};

// The step that failed or refused the image; kNone when none did.
enum class UpdateStep : std::uint8_t {
  kNone,
  kQueryDevice,
  kCheckImage,
  kBeginProgramming,
  kWriteLastByte,
  kWriteTrailer,
  kWriteKeptBytes,
  kWriteBody,
  kVerify,
  kReset,
};

struct UpdateOutcome {
  UpdateResult result = UpdateResult::kDeviceError;
  UpdateStep step = UpdateStep::kNone;
  // The error code the last message showed; 0 when it showed none.
  std::uint32_t code = 0;
  // Checksum queries that failed (0 to 2): each showed its own error code
  // and the command went on.
  int failedChecksumQueries = 0;

  bool operator==(const UpdateOutcome&) const = default;
};

}  // namespace quillon
