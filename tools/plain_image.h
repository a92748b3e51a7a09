#pragma once
// The plain image of a flash content: the content, then 0xFF to the
// image's size; no header and no checksum.

#include <array>
#include <cstdint>
#include <optional>

#include "engine/firmware_image.h"

namespace quillon::image_tools {

// Why a flash content has no plain image, after the file's name and ": ".
inline constexpr const char* kFlashLooksSigned =
    "the flash content starts with the signature of a signed image";

// Empty when the content starts with the signature: the image would be
// taken for a signed one and unscrambled.
std::optional<FirmwareImage> PlainImage(const std::array<std::uint8_t, kFlashSize>& flash);

}  // namespace quillon::image_tools
