/*
 * Builds the unsigned image: first 0xFF throughout, then the flash content over its start, giving
 * nothing when a signature shows.
 */
#include "tools/plain_image.h"

#include <algorithm>

namespace quillon::image_tools {

std::optional<FirmwareImage> PlainImage(const std::array<std::uint8_t, kFlashSize>& flash) {
  FirmwareImage image;
  image.fill(0xFF);
  std::copy(flash.begin(), flash.end(), image.begin());
  if (HasSignature(image)) return std::nullopt;
  return image;
}

}  // namespace quillon::image_tools
