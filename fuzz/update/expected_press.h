#pragma once
// What one press of "Update Firmware" owed the adapter and the user, worked
// out from the adapter's answers and the image table alone: the reports in
// order, the messages in order, and how the press ended. Each report of the
// record is checked as the walk reaches it; the first one that is not the
// report due at that point is a broken promise.

#include <cstdint>
#include <optional>
#include <span>

#include "engine/firmware_image.h"
#include "fuzz/update/press_record.h"

namespace quillon::fuzz {

enum class Outcome {
  QueryFailed,
  Locked,
  Mismatch,
  DifferentProduct,
  NoUpdateNeeded,
  DowngradeDeclined,
  WriteFailed,
  ChecksumFailed,
  Success,
  SuccessButResetFailed,
};

const char* OutcomeName(Outcome outcome);

// Reset commands each outcome sends: one after a failed query-device, two on
// every other stop before programming (by the deciding step, then once more),
// one after programming has begun.
int ResetsFor(Outcome outcome);

// Checks the record against the walk; returns how the press ended.
Outcome CheckPressAgainstWalk(const PressRecord& record, std::span<const FirmwareImage> images);

}  // namespace quillon::fuzz
