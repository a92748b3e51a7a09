#include "firmware_image.h"

#include <algorithm>
#include <numeric>

#include "adapter_protocol.h"

namespace quillon {

bool HasSignature(std::span<const std::uint8_t, kImageSize> stored) {
  return std::equal(kImageSignature.begin(), kImageSignature.end(), stored.begin());
}

void Scramble(std::span<std::uint8_t, kImageSize> image) {
  for (std::uint8_t& byte : image) byte ^= protocol::kScrambleConstant;
}

std::uint32_t ByteSum(std::span<const std::uint8_t> bytes) {
  return std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0});
}

std::uint32_t SignedImageChecksum(std::span<const std::uint8_t, kFlashSize> flash) {
  return ByteSum(flash) - ByteSum(flash.subspan(kKeptBytesStart, 3));
}

std::uint32_t StoredChecksum(std::span<const std::uint8_t, kImageSize> unscrambled) {
  std::uint32_t checksum = 0;
  for (std::size_t i = 0; i < 4; ++i)
    checksum |= std::uint32_t{unscrambled[image_offset::kChecksum + i]} << (8 * i);
  return checksum;
}

SignedImageHeader ReadSignedImageHeader(std::span<const std::uint8_t, kImageSize> unscrambled) {
  namespace at = image_offset;
  SignedImageHeader header;
  header.imageVersion = unscrambled[at::kImageVersion];
  header.baseVersion = unscrambled[at::kBaseVersion];
  header.matchByte = unscrambled[at::kMatchByte];
  std::copy_n(unscrambled.begin() + at::kProductCode, header.productCode.size(),
              header.productCode.begin());
  std::copy_n(unscrambled.begin() + at::kMatchBlock, header.matchBlock.size(),
              header.matchBlock.begin());
  return header;
}

FirmwareImage PackSignedImage(std::span<const std::uint8_t, kFlashSize> flash,
                              const SignedImageHeader& header) {
  namespace at = image_offset;
  FirmwareImage image{};
  // Unscrambled first; the signature's place holds what scrambles into it.
  for (std::size_t i = 0; i < kImageSignature.size(); ++i)
    image[i] = kImageSignature[i] ^ protocol::kScrambleConstant;
  image[at::kImageVersion] = header.imageVersion;
  const std::uint32_t checksum = SignedImageChecksum(flash);
  for (std::size_t i = 0; i < 4; ++i)
    image[at::kChecksum + i] = static_cast<std::uint8_t>(checksum >> (8 * i));
  image[at::kMatchByte] = header.matchByte;
  image[at::kBaseVersion] = header.baseVersion;
  std::copy(header.productCode.begin(), header.productCode.end(), image.begin() + at::kProductCode);
  std::copy(header.matchBlock.begin(), header.matchBlock.end(), image.begin() + at::kMatchBlock);
  std::copy(flash.begin(), flash.end(), image.begin() + kSignedHeaderSize);
  Scramble(image);
  return image;
}

}  // namespace quillon
