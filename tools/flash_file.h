#pragma once
// The files quillon-image reads: flash content, 32768 raw bytes or Intel
// HEX when its name ends in .hex or .ihx, and images, 32800 raw bytes or the
// plain image of an Intel HEX file. A file that reads as Intel HEX under
// another name is refused, never taken as raw bytes.

#include <string>

#include "engine/firmware_image.h"
#include "tools/intel_hex.h"

namespace quillon::image_tools {

FlashContent ReadFlashFile(const std::string& path);

struct ImageFileContent {
  FirmwareImage image{};
  // The Intel HEX file's, which the image does not hold.
  std::optional<StartAddress> ignoredStartAddress;
};

ImageFileContent ReadImageFile(const std::string& path);

}  // namespace quillon::image_tools
