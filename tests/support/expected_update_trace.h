#pragma once
// What the adapter must have received and hold after one successful update
// with a signed image, built from the report layout of the adapter's
// protocol alone (not by running the update command), for a program whose
// first command it is. The filler and the unscrambling are the tests' own
// (reference_filler.h and here), so a fault in the engine's shows.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/device_handle.h"
#include "engine/firmware_image.h"
#include "engine/update_state.h"

namespace quillon::rig {

// query-device, begin-programming, the three trailer writes, 585 body
// writes, two query-checksum commands and the reset: 593 reports.
std::vector<Report> ExpectedSignedUpdateTrace(const FirmwareImage& stored,
                                              const DeviceIdentity& identity);
// The image's flash content with the adapter's kept bytes at 0x7FFC-0x7FFE.
std::array<std::uint8_t, kFlashSize> ExpectedFlash(const FirmwareImage& stored,
                                                   const DeviceIdentity& identity);

}  // namespace quillon::rig
