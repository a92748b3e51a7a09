#pragma once
// One exit status per outcome, so that scripts can tell them apart.

#include <span>

namespace quillon::cli {

enum class ExitStatus : int {
  kSuccess = 0,
  kDeviceError = 1,
  kUsage = 2,
  kResetWarning = 3,
  kNoUpdateNeeded = 4,
  kDifferentProduct = 5,
  kImageRefused = 6,
  kNoAdapter = 7,
  kNoAccess = 8,
  // The image file given; nothing was sent to the adapter.
  kImageUnreadable = 9,
  kImageWrongSize = 10,
  kImageChecksumMismatch = 11,
  kImageOtherProduct = 12,
  // The record file given cannot be written, or is there and --force was
  // not given; nothing was sent to the adapter.
  kRecordNotWritten = 13,
  // The image file given is Intel HEX that cannot be programmed, or reads
  // as Intel HEX under a name that does not say so; nothing was sent.
  kImageBadHex = 14,
  kImageHexUnnamed = 15,
  kInterrupted = 130,  // as shells report a program ended by Ctrl-C
};

struct ExitStatusInfo {
  ExitStatus status;
  const char* meaning;
};

// Every status with what it means, in the order of the help's table.
std::span<const ExitStatusInfo> ExitStatuses();

inline int ToInt(ExitStatus status) { return static_cast<int>(status); }

}  // namespace quillon::cli
