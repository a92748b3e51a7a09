#pragma once
// The flash content of the demo image built into the tool while no vendor
// firmware is shipped with it.

#include <array>
#include <cstdint>

#include "engine/firmware_image.h"

namespace quillon::image_tools {

// Always the same 32768 bytes: the text "Quillon demo firmware" and a zero
// byte at 0x0000, then at every address A the byte (A + 3 * (A >> 8)) mod 256.
// The page term makes every 256-byte page differ from the last, so a write
// that lands at the wrong address shows in a comparison of the flash; about
// one byte in 256 is 0xFF, so programming changes nearly every erased byte.
std::array<std::uint8_t, kFlashSize> MakeDemoFlash();

}  // namespace quillon::image_tools
