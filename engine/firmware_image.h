#pragma once
// The firmware image format: a signed (scrambled, with header) or plain
// image of the adapter's 32 KB program memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quillon {

inline constexpr std::size_t kImageSize = 32800;
inline constexpr std::size_t kFlashSize = 0x8000;
inline constexpr std::size_t kSignedHeaderSize = 32;

using FirmwareImage = std::array<std::uint8_t, kImageSize>;
using ImageTable = std::span<const FirmwareImage>;

// Stored bytes 0-3 of a signed image, before unscrambling.
inline constexpr std::array<std::uint8_t, 4> kImageSignature{0x34, 0x4A, 0x83, 0x81};

// Header offsets of an unscrambled signed image.
namespace image_offset {
inline constexpr std::size_t kImageVersion = 5;
inline constexpr std::size_t kChecksum = 12;  // 4 bytes, little-endian
inline constexpr std::size_t kMatchByte = 16;
inline constexpr std::size_t kBaseVersion = 17;
inline constexpr std::size_t kProductCode = 18;  // 2 bytes
inline constexpr std::size_t kMatchBlock = 20;   // 8 bytes
}  // namespace image_offset

// Flash areas as they are programmed: the trailer first, then the body.
inline constexpr std::uint16_t kTrailerStart = 0x7FF0;
inline constexpr std::uint16_t kKeptBytesStart = 0x7FFC;  // 3 bytes kept from the adapter
inline constexpr std::uint16_t kLastFlashAddress = 0x7FFF;

// The header fields a signed image is packed with.
struct SignedImageHeader {
  std::uint8_t imageVersion = 0;
  std::uint8_t baseVersion = 0;
  std::uint8_t matchByte = 0;
  std::array<std::uint8_t, 2> productCode{};
  std::array<std::uint8_t, 8> matchBlock{};
};

// True when stored bytes 0-3 are the signature (tested before unscrambling).
bool HasSignature(std::span<const std::uint8_t, kImageSize> stored);
// XORs every byte with the scramble constant: it scrambles and unscrambles.
void Scramble(std::span<std::uint8_t, kImageSize> image);
// Sum of the bytes, modulo 2^32.
std::uint32_t ByteSum(std::span<const std::uint8_t> bytes);
// The checksum a signed image carries: the byte sum of its flash content
// without 0x7FFC-0x7FFE, which the adapter's kept bytes replace.
std::uint32_t SignedImageChecksum(std::span<const std::uint8_t, kFlashSize> flash);
// The checksum an unscrambled signed image carries (little-endian).
std::uint32_t StoredChecksum(std::span<const std::uint8_t, kImageSize> unscrambled);
// The header fields of an unscrambled signed image.
SignedImageHeader ReadSignedImageHeader(std::span<const std::uint8_t, kImageSize> unscrambled);
// The stored (scrambled) signed image of this flash content and header.
FirmwareImage PackSignedImage(std::span<const std::uint8_t, kFlashSize> flash,
                              const SignedImageHeader& header);

// The images built into the tool.
ImageTable BuiltInImages();

}  // namespace quillon
