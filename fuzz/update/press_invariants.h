#pragma once
// The promises every press keeps whatever the adapter does: bounded I/O,
// nothing but the reset command once a call failed, answers read through
// the handle that carried their query, only the tool's own messages, the
// cursor cleared at the end, a diagnostic line for each failed call and one
// for the outcome, and filler that runs on without a gap.

#include "fuzz/update/press_record.h"
#include "tests/support/reference_filler.h"

namespace quillon::fuzz {

inline constexpr int kMostReportsPerPress = 593;
inline constexpr int kMostReadsPerPress = 3;

// `filler` runs on across the presses of one run.
void CheckPressInvariants(const PressRecord& record, rig::ReferenceFiller& filler);

}  // namespace quillon::fuzz
