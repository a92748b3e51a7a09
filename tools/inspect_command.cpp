/*
 * The inspect subcommand reads one image file and describes it. It fails when --require-signed
 * meets a plain image, otherwise prints the form and fields. It then fails when the checksum does
 * not hold, so a mismatching image still has every field shown before the error. A start address
 * from an Intel HEX file is printed but marked as ignored.
 */
#include <cstdio>
#include <span>
#include <string>

#include "engine/image_description.h"
#include "text/hex.h"
#include "tools/flash_file.h"
#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/tool_error.h"

namespace quillon::image_tools {
namespace {

using text::HexValue;

// "44 10".
std::string HexBytes(std::span<const std::uint8_t> bytes) {
  return text::HexBytes(bytes, " ", text::UpperHex);
}

void Print(const ImageDescription& description, std::ostream& out) {
  // A plain image has no stored checksum, so only the computed sum is shown and no "checksum
  // holds" line.
  if (!description.signedFields) {
    out << "form: plain\n"
        << "computed checksum: " << HexValue(description.computedChecksum, 8) << '\n';
    return;
  }
  const SignedImageFields& fields = *description.signedFields;
  out << "form: signed\n"
      << "image version: " << HexValue(fields.header.imageVersion, 2) << '\n'
      << "base version: " << HexValue(fields.header.baseVersion, 2) << '\n'
      << "match byte: " << HexValue(fields.header.matchByte, 2) << '\n'
      << "product code: " << HexBytes(fields.header.productCode) << '\n'
      << "match block: " << HexBytes(fields.header.matchBlock) << '\n'
      << "stored checksum: " << HexValue(fields.storedChecksum, 8) << '\n'
      << "computed checksum: " << HexValue(description.computedChecksum, 8) << '\n'
      << "checksum holds: " << (description.ChecksumHolds() ? "yes" : "no") << '\n';
}

}  // namespace

void RunInspect(std::span<const std::string> arguments, std::ostream& out) {
  const CommandLine line(
      arguments, {.valueOptions = {}, .flags = {"--require-signed"}, .operands = {"IMAGE file"}});
  const std::string& path = line.Operand(0);
  const ImageFileContent file = ReadImageFile(path);
  const ImageDescription description = DescribeImage(file.image);
  // This check comes before printing, so a plain image under --require-signed prints nothing to
  // `out`.
  if (line.Flag("--require-signed") && !description.signedFields)
    throw ToolError(path + ": not a signed image (bytes 0-3 are not the signature " +
                    HexBytes(kImageSignature) + ")");
  Print(description, out);
  // Only an Intel HEX file can carry a start address. It follows the fields, as in "start address:
  // 0x00401000 (record 05), ignored: …".
  if (file.ignoredStartAddress)
    out << "start address: " << StartAddressText(*file.ignoredStartAddress) << " (record "
        << text::UpperHex(file.ignoredStartAddress->recordType, 2)
        << "), ignored: a flash image has no entry point\n";
  // The error repeats both checksums, so the cause is in the message even when `out` is not shown.
  if (!description.ChecksumHolds())
    throw ToolError(path + ": checksum mismatch: stored " +
                    HexValue(description.signedFields->storedChecksum, 8) + ", computed " +
                    HexValue(description.computedChecksum, 8));
}

}  // namespace quillon::image_tools
