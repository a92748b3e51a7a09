/*
 * Reads and builds the signed image form: a 32-byte header followed by the 32 KB flash content,
 * every byte XOR-scrambled. The header and checksum readers expect a buffer that has already been
 * unscrambled. PackSignedImage fills the header and flash unscrambled, then scrambles the whole
 * image once at the end.
 */
#include "engine/firmware_image.h"

#include <algorithm>
#include <numeric>

#include "engine/adapter_protocol.h"
#include "engine/byte_order.h"

namespace quillon {

bool HasSignature(std::span<const std::uint8_t, kImageSize> stored) {
  // The span's fixed size guarantees at least four stored bytes to compare.
  return std::equal(kImageSignature.begin(), kImageSignature.end(), stored.begin());
}

void Scramble(std::span<std::uint8_t, kImageSize> image) {
  for (std::uint8_t& byte : image) byte ^= protocol::kScrambleConstant;
}

std::uint32_t ByteSum(std::span<const std::uint8_t> bytes) {
  // The uint32_t start value makes the sum wrap modulo 2^32; for example, 32768 bytes of 0xFF sum
  // to 8355840.
  return std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0});
}

std::uint32_t SignedImageChecksum(std::span<const std::uint8_t, kFlashSize> flash) {
  // Wrapping sums subtract exactly, so an all-0xFF flash gives 8355840 - 3 * 255 = 8355075.
  return ByteSum(flash) - ByteSum(flash.subspan(kKeptBytesStart, 3));
}

std::uint32_t StoredChecksum(std::span<const std::uint8_t, kImageSize> unscrambled) {
  return LoadLittleEndian32(unscrambled.subspan<image_offset::kChecksum, 4>());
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
  // Zero-filled, so header bytes no field sets (4, 6-11, 28-31) end up stored as the scramble
  // constant.
  FirmwareImage image{};
  // Unscrambled first; the signature's place holds what scrambles into it.
  for (std::size_t i = 0; i < kImageSignature.size(); ++i)
    image[i] = kImageSignature[i] ^ protocol::kScrambleConstant;
  image[at::kImageVersion] = header.imageVersion;
  // Computed on the unscrambled flash content, matching what SignedImageChecksum gives when an
  // image is read back.
  StoreLittleEndian32(std::span(image).subspan<at::kChecksum, 4>(), SignedImageChecksum(flash));
  image[at::kMatchByte] = header.matchByte;
  image[at::kBaseVersion] = header.baseVersion;
  std::copy(header.productCode.begin(), header.productCode.end(), image.begin() + at::kProductCode);
  std::copy(header.matchBlock.begin(), header.matchBlock.end(), image.begin() + at::kMatchBlock);
  // 32 header bytes plus 32768 flash bytes fill all 32800 image bytes.
  std::copy(flash.begin(), flash.end(), image.begin() + kSignedHeaderSize);
  Scramble(image);
  return image;
}

}  // namespace quillon
