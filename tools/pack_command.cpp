/*
 * Turns a flash file into a firmware image file through two commands, both reading the flash file
 * named by the first operand and overwriting the file named by the second. RunPack parses five
 * options into a SignedImageHeader and writes the signed image that PackSignedImage builds from
 * the flash content and that header. RunPlain takes no options and writes the plain image, failing
 * when PlainImage yields none. Option values are parsed through ParseOption, so each failure names
 * its option.
 */
#include <algorithm>

#include "engine/firmware_image.h"
#include "tools/binary_file.h"
#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/field_values.h"
#include "tools/flash_file.h"
#include "tools/plain_image.h"
#include "tools/tool_error.h"

namespace quillon::image_tools {
namespace {

// Parses one option's value; a bad value is reported under the option's name.
template <typename Parse>
auto ParseOption(const CommandLine& line, std::string_view option, Parse parse) {
  const std::string& text = line.Value(option);
  try {
    return parse(text);
  } catch (const ToolError& error) {
    // Only a ToolError from the parser is rewrapped, e.g. as "--match-byte: " followed by its
    // message; any other exception passes through unchanged.
    throw ToolError(std::string(option) + ": " + error.what());
  }
}

template <std::size_t N>
void ParseHexOption(const CommandLine& line, std::string_view option,
                    std::array<std::uint8_t, N>& field) {
  const auto bytes =
      ParseOption(line, option, [](const std::string& text) { return ParseHexBytes(text, N); });
  std::copy(bytes.begin(), bytes.end(), field.begin());
}

}  // namespace

void RunPack(std::span<const std::string> arguments) {
  const CommandLine line(arguments,
                         {.valueOptions = {"--image-version", "--base-version", "--match-byte",
                                           "--product-code", "--match-block"},
                          .flags = {},
                          .operands = {"FLASH file", "IMAGE file"}});
  SignedImageHeader header;
  header.imageVersion = ParseOption(line, "--image-version", ParseByteValue);
  header.baseVersion = ParseOption(line, "--base-version", ParseByteValue);
  header.matchByte = ParseOption(line, "--match-byte", ParseByteValue);
  ParseHexOption(line, "--product-code", header.productCode);
  ParseHexOption(line, "--match-block", header.matchBlock);

  WriteFileReplacing(line.Operand(1),
                     PackSignedImage(ReadFlashFile(line.Operand(0)).flash, header));
}

void RunPlain(std::span<const std::string> arguments) {
  const CommandLine line(
      arguments, {.valueOptions = {}, .flags = {}, .operands = {"FLASH file", "IMAGE file"}});
  const std::string& path = line.Operand(0);
  const std::optional<FirmwareImage> image = PlainImage(ReadFlashFile(path).flash);
  // An empty result means the content starts with a signed image's signature; the message is
  // prefixed with the input path.
  if (!image) throw ToolError(path + ": " + kFlashLooksSigned);
  WriteFileReplacing(line.Operand(1), *image);
}

}  // namespace quillon::image_tools
