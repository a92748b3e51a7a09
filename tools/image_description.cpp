/*
 * Describes an image for inspect. An image without a signature is plain: its checksum is the byte
 * sum of its first kFlashSize bytes. A signed image is passed through Scramble on a copy, and its
 * header fields and stored checksum are read at image_offset positions. Its checksum is then
 * recomputed over the bytes after the signed header.
 */
#include "image_description.h"

#include <algorithm>
#include <span>

namespace quillon::image_tools {

ImageDescription DescribeImage(const FirmwareImage& stored) {
  if (!HasSignature(stored))
    return {.signedFields = std::nullopt,
            .computedChecksum = ByteSum(std::span(stored).first<kFlashSize>())};

  FirmwareImage image = stored;
  Scramble(image);
  namespace at = image_offset;
  SignedImageFields fields;
  fields.header.imageVersion = image[at::kImageVersion];
  fields.header.baseVersion = image[at::kBaseVersion];
  fields.header.matchByte = image[at::kMatchByte];
  std::copy_n(image.begin() + at::kProductCode, fields.header.productCode.size(),
              fields.header.productCode.begin());
  std::copy_n(image.begin() + at::kMatchBlock, fields.header.matchBlock.size(),
              fields.header.matchBlock.begin());
  for (std::size_t i = 0; i < 4; ++i)
    fields.storedChecksum |= std::uint32_t{image[at::kChecksum + i]} << (8 * i);
  return {.signedFields = fields,
          .computedChecksum =
              SignedImageChecksum(std::span(image).subspan<kSignedHeaderSize, kFlashSize>())};
}

}  // namespace quillon::image_tools
