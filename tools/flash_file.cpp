/*
 * Reads the two input kinds by file name. A .hex or .ihx name goes through the Intel HEX reader;
 * any other name is read as raw bytes of exactly the expected size. Raw reads look at up to
 * kLongestIntelHexFile bytes, so a HEX file under a raw name is refused as HEX rather than as a
 * wrong size.
 */
#include "tools/flash_file.h"

#include <algorithm>
#include <string_view>

#include "tools/binary_file.h"
#include "tools/plain_image.h"
#include "tools/tool_error.h"

namespace quillon::image_tools {
namespace {

void RefuseIntelHex(const std::string& path, std::span<const std::uint8_t> bytes) {
  if (ReadsAsIntelHex({reinterpret_cast<const char*>(bytes.data()), bytes.size()}))
    throw ToolError(path +
                    ": Intel HEX, not raw bytes: name it *.hex or *.ihx to have it read as "
                    "Intel HEX");
}

std::vector<std::uint8_t> ReadRawFile(const std::string& path, std::size_t size) {
  // Looking at as many bytes as a HEX file may hold lets RefuseIntelHex see a whole HEX file of
  // any accepted length.
  return ReadFileOfSize(path, size, kLongestIntelHexFile, RefuseIntelHex);
}

FlashContent ReadHexFile(const std::string& path) {
  IntelHexReading reading = ReadIntelHex(ReadTextFile(path, kLongestIntelHexFile), path);
  // The reading's error already carries the path and line, so it is thrown as it stands.
  if (!reading.content) throw ToolError(reading.error);
  return *reading.content;
}

}  // namespace

FlashContent ReadFlashFile(const std::string& path) {
  if (HasIntelHexName(path)) return ReadHexFile(path);
  const std::vector<std::uint8_t> bytes = ReadRawFile(path, kFlashSize);
  FlashContent content;
  std::copy(bytes.begin(), bytes.end(), content.flash.begin());
  return content;
}

ImageFileContent ReadImageFile(const std::string& path) {
  if (HasIntelHexName(path)) {
    const FlashContent content = ReadHexFile(path);
    const std::optional<FirmwareImage> image = PlainImage(content.flash);
    // A HEX flash for which PlainImage gives no image is refused with kFlashLooksSigned's reason.
    if (!image) throw ToolError(path + ": " + kFlashLooksSigned);
    return {*image, content.startAddress};
  }
  const std::vector<std::uint8_t> bytes = ReadRawFile(path, kImageSize);
  ImageFileContent content;
  // A raw image carries no start address, so ignoredStartAddress stays empty.
  std::copy(bytes.begin(), bytes.end(), content.image.begin());
  return content;
}

}  // namespace quillon::image_tools
