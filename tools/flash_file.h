#pragma once
// A file of the adapter's flash content: 32768 raw bytes, or Intel HEX when
// its name ends in .hex or .ihx.

#include <array>
#include <cstdint>
#include <string>

#include "engine/firmware_image.h"

namespace quillon::image_tools {

std::array<std::uint8_t, kFlashSize> ReadFlashFile(const std::string& path);

}  // namespace quillon::image_tools
