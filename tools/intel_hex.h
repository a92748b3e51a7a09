#pragma once
// Intel HEX files of the adapter's flash: data, end-of-file, extended
// segment and extended linear address records.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/firmware_image.h"

namespace quillon::image_tools {

// The flash content the records hold, every byte no record sets 0xFF. A
// ToolError "PATH:LINE: what" for a malformed record, a record whose
// checksum does not hold, a record type other than 00, 01, 02 and 04, a byte
// outside 0x0000-0x7FFF, a byte that an earlier record already set, anything
// after the end-of-file record, or a file without one.
std::array<std::uint8_t, kFlashSize> ParseIntelHex(std::string_view text, const std::string& path);

}  // namespace quillon::image_tools
