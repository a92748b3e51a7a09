// The image table of the downgrade build: the built-in demo image with its
// base version raised to 0x02 (image version 0x01), so that an adapter
// running 0x02 is offered a downgrade. The flash content and with it the
// image checksum are the demo image's own.

#include <array>

#include "engine/firmware_image.h"

namespace quillon {

// The demo image table, embedded under this name for this build alone.
ImageTable DemoImages();

ImageTable BuiltInImages() {
  static const std::array<FirmwareImage, 1> table = [] {
    FirmwareImage image = DemoImages()[0];
    Scramble(image);
    image[image_offset::kBaseVersion] = 0x02;
    Scramble(image);
    return std::array<FirmwareImage, 1>{image};
  }();
  return table;
}

}  // namespace quillon
