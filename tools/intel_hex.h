#pragma once
// Intel HEX files of the adapter's flash: data, end-of-file, extended
// segment and extended linear address records, and the start-address
// records (03, 05) that toolchains write, read and set aside. Portable and
// without exceptions: quillon-cli reads these files on both systems.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/firmware_image.h"

namespace quillon::image_tools {

// A HEX file of the whole flash with 16 bytes a record is about 90 KB; this
// leaves room for short records and comments, and keeps a wrong file from
// being read whole.
constexpr std::size_t kLongestIntelHexFile = 4 * 1024 * 1024;

// Where a program would start, as a start-address record gives it. The flash
// holds no entry point, so it is never used; it is only told.
struct StartAddress {
  std::uint8_t recordType = 0;  // 0x03 (segment:offset) or 0x05 (linear)
  std::uint32_t value = 0;      // for 0x03 the segment in the upper half
};

// "0x1234:0x5678" for a segment start address, "0x00401000" for a linear one.
std::string StartAddressText(const StartAddress& start);

struct FlashContent {
  // Every byte no record sets is 0xFF.
  std::array<std::uint8_t, kFlashSize> flash{};
  std::optional<StartAddress> startAddress;
};

struct IntelHexReading {
  std::optional<FlashContent> content;
  // When there is no content: "PATH:LINE: what".
  std::string error;
};

// The flash content the records hold. Refused, with the line: a malformed
// record, a record whose checksum does not hold, a record type other than
// 00-05, a byte outside 0x0000-0x7FFF, a byte that an earlier record already
// set, a second start-address record, anything after the end-of-file record,
// or a file without one.
IntelHexReading ReadIntelHex(std::string_view text, const std::string& path);

// Whether `bytes` are made only of Intel HEX records: at least one, every
// line that is not blank a colon and hex digits whose count and checksum
// hold, whatever the records say. Such a file is never raw flash content
// or a raw image.
bool ReadsAsIntelHex(std::string_view bytes);

// Whether the file's name says it is Intel HEX: it ends in .hex or .ihx, in
// any case.
bool HasIntelHexName(std::string_view path);

}  // namespace quillon::image_tools
