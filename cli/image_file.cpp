#include "cli/image_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/image_description.h"
#include "text/hex.h"
#include "tools/plain_image.h"

namespace quillon::cli {
namespace {

using image_tools::kLongestIntelHexFile;

std::string Hex32(std::uint32_t value) { return text::HexValue(value, 8); }

// "0x44 0x10", as people write a product code.
std::string ProductCode(const std::array<std::uint8_t, 2>& code) {
  return text::HexBytes(code, " ", text::HexValue);
}

ImageFile Refused(ExitStatus status, const char* outcome, std::string error) {
  return {nullptr, status, outcome, std::move(error), std::nullopt};
}

ImageFile Unreadable(std::string error) {
  return Refused(ExitStatus::kImageUnreadable, "image-unreadable", std::move(error));
}

ImageFile BadHex(std::string error) {
  return Refused(ExitStatus::kImageBadHex, "image-bad-hex", std::move(error));
}

// Up to `limit` + 1 bytes of the file, so that a longer one shows; empty,
// with `error` set, when it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> ReadAtMost(const std::string& path, std::size_t limit,
                                                    std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = path + ": cannot open: " + std::strerror(errno);
    return std::nullopt;
  }
  // Grown as the file is read: the limit is far more than an image.
  std::vector<std::uint8_t> bytes;
  std::size_t filled = 0;
  while (filled == bytes.size() && filled < limit + 1) {
    bytes.resize(std::min(limit + 1, filled + 64 * 1024));
    filled += std::fread(bytes.data() + filled, 1, bytes.size() - filled, file);
  }
  const int readError = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (readError != 0) {
    error = path + ": cannot read: " + std::strerror(readError);
    return std::nullopt;
  }
  bytes.resize(filled);
  return bytes;
}

std::string_view Text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Whether a signed image for product `code` is for this program's adapter:
// the signed images built in name the product that the protocol's constants
// are for. `builtInCode` is set to the (last) product code built in.
bool BuiltForProduct(ImageTable builtIn, const std::array<std::uint8_t, 2>& code,
                     std::string& builtInCode) {
  bool anySigned = false;
  for (const FirmwareImage& image : builtIn) {
    const ImageDescription description = DescribeImage(image);
    if (!description.signedFields) continue;
    anySigned = true;
    const auto& product = description.signedFields->header.productCode;
    builtInCode = ProductCode(product);
    if (product == code) return true;
  }
  return !anySigned;
}

// The plain image of the file's records.
ImageFile LoadIntelHex(const std::string& path) {
  std::string error;
  const std::optional<std::vector<std::uint8_t>> bytes =
      ReadAtMost(path, kLongestIntelHexFile, error);
  if (!bytes) return Unreadable(error);
  if (bytes->size() > kLongestIntelHexFile)
    return BadHex(path + ": longer than " + std::to_string(kLongestIntelHexFile) +
                  " bytes, more than an Intel HEX file of the flash");
  const image_tools::IntelHexReading reading = image_tools::ReadIntelHex(Text(*bytes), path);
  if (!reading.content) return BadHex(reading.error);
  std::optional<FirmwareImage> image = image_tools::PlainImage(reading.content->flash);
  if (!image) return BadHex(path + ": " + image_tools::kFlashLooksSigned);
  return {std::make_unique<FirmwareImage>(*image),
          ExitStatus::kSuccess,
          "",
          {},
          reading.content->startAddress};
}

ImageFile LoadRawImage(const std::string& path, ImageTable builtIn) {
  std::string error;
  // Enough to tell an Intel HEX file of the flash by its records.
  const std::optional<std::vector<std::uint8_t>> bytes =
      ReadAtMost(path, kLongestIntelHexFile, error);
  if (!bytes) return Unreadable(error);
  if (image_tools::ReadsAsIntelHex(Text(*bytes)))
    return Refused(ExitStatus::kImageHexUnnamed, "image-hex-unnamed",
                   path +
                       ": Intel HEX, not an image: name it *.hex or *.ihx to program its "
                       "records as a plain image");
  if (bytes->size() != kImageSize)
    return Refused(
        ExitStatus::kImageWrongSize, "image-wrong-size",
        path + ": not an image: " +
            (bytes->size() > kImageSize ? "longer than"
                                        : std::to_string(bytes->size()) + " bytes, not") +
            " " + std::to_string(kImageSize) + " bytes");

  auto image = std::make_unique<FirmwareImage>();
  std::copy(bytes->begin(), bytes->end(), image->begin());
  const ImageDescription description = DescribeImage(*image);
  if (description.signedFields) {
    if (!description.ChecksumHolds())
      return Refused(
          ExitStatus::kImageChecksumMismatch, "image-checksum-mismatch",
          path + ": the header's checksum " + Hex32(description.signedFields->storedChecksum) +
              " does not match the flash content's " + Hex32(description.computedChecksum));
    const auto& product = description.signedFields->header.productCode;
    std::string builtInCode;
    if (!BuiltForProduct(builtIn, product, builtInCode))
      return Refused(ExitStatus::kImageOtherProduct, "image-other-product",
                     path + ": an image for product " + ProductCode(product) +
                         "; this program's adapter is product " + builtInCode);
  }
  return {std::move(image), ExitStatus::kSuccess, "", {}, std::nullopt};
}

}  // namespace

ImageFile LoadImageFile(const std::string& path, ImageTable builtIn) {
  return image_tools::HasIntelHexName(path) ? LoadIntelHex(path) : LoadRawImage(path, builtIn);
}

}  // namespace quillon::cli
