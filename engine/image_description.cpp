/*
 * Describes an image without changing it: a signed one is unscrambled in a local copy, and its
 * stored checksum is set beside the one recomputed from its flash content.
 */
#include "engine/image_description.h"

#include <span>

namespace quillon {

ImageDescription DescribeImage(const FirmwareImage& stored) {
  if (!HasSignature(stored))
    return {.signedFields = std::nullopt,
            .computedChecksum = ByteSum(std::span(stored).first<kFlashSize>())};

  FirmwareImage image = stored;
  Scramble(image);
  return {.signedFields = SignedImageFields{ReadSignedImageHeader(image), StoredChecksum(image)},
          .computedChecksum =
              SignedImageChecksum(std::span(image).subspan<kSignedHeaderSize, kFlashSize>())};
}

}  // namespace quillon
