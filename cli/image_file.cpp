#include "cli/image_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/image_description.h"
#include "text/hex.h"

namespace quillon::cli {
namespace {

std::string Hex32(std::uint32_t value) { return text::HexValue(value, 8); }

// "0x44 0x10", as people write a product code.
std::string ProductCode(const std::array<std::uint8_t, 2>& code) {
  return text::HexBytes(code, " ", text::HexValue);
}

ImageFile Refused(RunOutcome outcome, std::string error) {
  return {nullptr, outcome, std::move(error)};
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

}  // namespace

ImageFile LoadImageFile(const std::string& path, ImageTable builtIn) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file)
    return Refused(RunOutcome::kImageUnreadable, path + ": cannot open: " + std::strerror(errno));
  auto image = std::make_unique<FirmwareImage>();
  // One byte more than an image tells a longer file from an image.
  std::uint8_t more = 0;
  const std::size_t got = std::fread(image->data(), 1, image->size(), file);
  const bool longer = got == image->size() && std::fread(&more, 1, 1, file) == 1;
  const int readError = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (readError != 0)
    return Refused(RunOutcome::kImageUnreadable,
                   path + ": cannot read: " + std::strerror(readError));
  if (got != kImageSize || longer)
    return Refused(
        RunOutcome::kImageWrongSize,
        path + ": not an image: " + (longer ? "longer than" : std::to_string(got) + " bytes, not") +
            " " + std::to_string(kImageSize) + " bytes");

  const ImageDescription description = DescribeImage(*image);
  if (description.signedFields) {
    if (!description.ChecksumHolds())
      return Refused(
          RunOutcome::kImageChecksumMismatch,
          path + ": the header's checksum " + Hex32(description.signedFields->storedChecksum) +
              " does not match the flash content's " + Hex32(description.computedChecksum));
    const auto& product = description.signedFields->header.productCode;
    std::string builtInCode;
    if (!BuiltForProduct(builtIn, product, builtInCode))
      return Refused(RunOutcome::kImageOtherProduct,
                     path + ": an image for product " + ProductCode(product) +
                         "; this program's adapter is product " + builtInCode);
  }
  return {std::move(image), RunOutcome::kSuccess, {}};
}

}  // namespace quillon::cli
