/*
 * Builds one firmware image from the fuzz input. A kind byte picks a plain or a signed image, and
 * later bytes fill only the parts its bits select. SignedImage starts from the adapter identity's
 * fields, so that by default the image is an update for that adapter. It then lets HeaderFields
 * overwrite the chosen fields in header order, lays the flash after the header, fills in the
 * checksum and XORs the whole image with the scramble constant. PlainImage lays the flash over
 * 0xEE filler at offset 0.
 */
#include "fuzz/fuzzed_images.h"

#include <algorithm>

#include "engine/adapter_protocol.h"

namespace quillon::fuzz {
namespace {

constexpr std::uint8_t kPlain = 1 << 0;
constexpr std::uint8_t kGivesFlashPattern = 1 << 7;

// Without bit 7 the pattern is step 7, offset 1, so flash byte 300 is 1 + 2100 + 1 = 2102, which
// is 54 modulo 256.
std::array<std::uint8_t, kFlashSize> ReadFlash(FuzzInput& input, std::uint8_t kind) {
  std::uint8_t step = 7;
  std::uint8_t offset = 1;
  if (kind & kGivesFlashPattern) {
    step = input.Byte();
    offset = input.Byte();
  }
  std::array<std::uint8_t, kFlashSize> flash;
  for (std::size_t a = 0; a < flash.size(); ++a)
    flash[a] = static_cast<std::uint8_t>(offset + step * a + (a >> 8));
  return flash;
}

// Reads the field from the input when `kind` has the bit, and moves to the
// next bit either way.
class HeaderFields {
 public:
  HeaderFields(FuzzInput& input, std::uint8_t kind) : input_(input), kind_(kind) {}
  template <std::size_t N>
  void Field(std::uint8_t* field) {
    // bit_ starts at 1 and is shifted before the test, so the first field tests bit 1 and bit 0
    // (plain) is never consumed here; callers must ask for the fields in header order.
    bit_ <<= 1;
    if (kind_ & bit_)
      for (std::size_t i = 0; i < N; ++i) field[i] = input_.Byte();
  }

 private:
  FuzzInput& input_;
  std::uint8_t kind_;
  std::uint8_t bit_ = 1;
};

FirmwareImage SignedImage(FuzzInput& input, std::uint8_t kind, const DeviceIdentity& identity) {
  FirmwareImage image{};
  const auto& id = identity.bytes;
  image[5] = static_cast<std::uint8_t>(id[1] + 1);
  image[16] = id[0];
  image[17] = id[1];
  std::copy_n(id.begin() + 2, 2, image.begin() + 18);
  std::copy_n(id.begin() + 4, 8, image.begin() + 20);
  std::array<std::uint8_t, 4> checksum{};
  bool checksumGiven = false;
  HeaderFields fields(input, kind);
  fields.Field<1>(&image[5]);
  fields.Field<1>(&image[17]);
  fields.Field<1>(&image[16]);
  fields.Field<2>(&image[18]);
  fields.Field<8>(&image[20]);
  // The checksum is the sixth field, so it tests bit 6, the bit its Field call below reaches.
  checksumGiven = kind & (1 << 6);
  fields.Field<4>(checksum.data());

  const auto flash = ReadFlash(input, kind);
  std::copy(flash.begin(), flash.end(), image.begin() + kSignedHeaderSize);
  if (!checksumGiven) {
    std::uint32_t sum = 0;
    for (std::size_t a = 0; a < flash.size(); ++a)
      if (a < kKeptBytesStart || a > kKeptBytesStart + 2) sum += flash[a];
    for (std::size_t i = 0; i < 4; ++i) checksum[i] = static_cast<std::uint8_t>(sum >> (8 * i));
  }
  std::copy(checksum.begin(), checksum.end(), image.begin() + 12);
  // The signature is pre-XORed so that the whole-image XOR below leaves it plain, while every
  // other byte ends up scrambled.
  for (std::size_t i = 0; i < kImageSignature.size(); ++i)
    image[i] = kImageSignature[i] ^ protocol::kScrambleConstant;
  for (std::uint8_t& byte : image) byte ^= protocol::kScrambleConstant;
  return image;
}

FirmwareImage PlainImage(FuzzInput& input, std::uint8_t kind) {
  FirmwareImage image;
  image.fill(0xEE);
  std::array<std::uint8_t, 4> start{};
  const bool startGiven = kind & (1 << 1);
  if (startGiven) input.Fill(std::span(start));
  const auto flash = ReadFlash(input, kind);
  std::copy(flash.begin(), flash.end(), image.begin());
  // Copied after the flash so that the given bytes override its first four.
  if (startGiven) std::copy(start.begin(), start.end(), image.begin());
  return image;
}

}  // namespace

FirmwareImage ReadFuzzedImage(FuzzInput& input, const DeviceIdentity& adapterIdentity) {
  const std::uint8_t kind = input.Byte();
  return kind & kPlain ? PlainImage(input, kind) : SignedImage(input, kind, adapterIdentity);
}

}  // namespace quillon::fuzz
