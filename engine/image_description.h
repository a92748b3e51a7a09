#pragma once
// What an image holds, read back from its stored form.

#include <cstdint>
#include <optional>

#include "engine/firmware_image.h"

namespace quillon {

struct SignedImageFields {
  SignedImageHeader header;
  std::uint32_t storedChecksum = 0;
};

struct ImageDescription {
  // Empty for a plain image, which has no header.
  std::optional<SignedImageFields> signedFields;
  // The checksum the image's flash content has: for a signed image the one
  // its header should carry, for a plain image the byte sum of all of it.
  std::uint32_t computedChecksum = 0;

  bool ChecksumHolds() const {
    return !signedFields || signedFields->storedChecksum == computedChecksum;
  }
};

ImageDescription DescribeImage(const FirmwareImage& stored);

}  // namespace quillon
