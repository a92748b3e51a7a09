#include "tools/intel_hex.h"

#include <optional>
#include <vector>

#include "text/hex.h"
#include "tools/tool_error.h"

namespace quillon::image_tools {
namespace {

enum RecordType : std::uint8_t {
  kData = 0x00,
  kEndOfFile = 0x01,
  kExtendedSegmentAddress = 0x02,
  kExtendedLinearAddress = 0x04,
};

std::string Hex(unsigned value, int digits) { return text::HexValue(value, digits); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Record {
  std::uint8_t type = 0;
  std::uint16_t offset = 0;
  std::vector<std::uint8_t> data;
};

// One line without its line break; the error without the line's place.
Record ParseRecord(std::string_view line) {
  if (line.empty() || line.front() != ':') throw ToolError("a record starts with ':'");
  line.remove_prefix(1);
  if (line.size() % 2 != 0) throw ToolError("odd number of hex digits");
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < line.size(); i += 2) {
    const int high = HexDigit(line[i]);
    const int low = HexDigit(line[i + 1]);
    if (high < 0 || low < 0) throw ToolError("not a hex digit in '" + std::string(line) + "'");
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  // Count, offset (2), type, data, checksum.
  if (bytes.size() < 5) throw ToolError("record too short");
  const std::size_t count = bytes[0];
  if (bytes.size() != count + 5)
    throw ToolError("record says " + std::to_string(count) + " data bytes but holds " +
                    std::to_string(bytes.size() - 5));
  std::uint8_t sum = 0;
  for (const std::uint8_t byte : bytes) sum = static_cast<std::uint8_t>(sum + byte);
  if (sum != 0) {
    const auto expected = static_cast<std::uint8_t>(bytes.back() - sum);
    throw ToolError("checksum " + Hex(bytes.back(), 2) + " does not hold (the record needs " +
                    Hex(expected, 2) + ")");
  }
  return {bytes[3], static_cast<std::uint16_t>(bytes[1] << 8 | bytes[2]),
          std::vector<std::uint8_t>(bytes.begin() + 4, bytes.end() - 1)};
}

std::uint32_t AddressValue(const Record& record) {
  if (record.data.size() != 2)
    throw ToolError("an address record holds 2 data bytes, not " +
                    std::to_string(record.data.size()));
  return static_cast<std::uint32_t>(record.data[0] << 8 | record.data[1]);
}

}  // namespace

std::array<std::uint8_t, kFlashSize> ParseIntelHex(std::string_view text, const std::string& path) {
  std::array<std::uint8_t, kFlashSize> flash;
  flash.fill(0xFF);
  // The line that set each byte, 0 for none: an overlap names both lines.
  std::vector<unsigned> setBy(kFlashSize, 0);
  std::uint32_t base = 0;
  std::optional<unsigned> endOfFile;
  unsigned number = 0;
  const auto at = [&](unsigned line) { return path + ":" + std::to_string(line) + ": "; };

  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    if (line.empty()) continue;
    if (endOfFile)
      throw ToolError(at(number) + "a record after the end-of-file record of line " +
                      std::to_string(*endOfFile));

    Record record;
    try {
      record = ParseRecord(line);
    } catch (const ToolError& error) {
      throw ToolError(at(number) + error.what());
    }
    switch (record.type) {
      case kData:
        for (std::size_t i = 0; i < record.data.size(); ++i) {
          const std::uint32_t address = base + record.offset + static_cast<std::uint32_t>(i);
          if (address >= kFlashSize)
            throw ToolError(at(number) + "address " + Hex(address, 4) +
                            " is outside the flash (0x0000-0x7FFF)");
          if (setBy[address] != 0)
            throw ToolError(at(number) + "address " + Hex(address, 4) + " is already set by line " +
                            std::to_string(setBy[address]));
          setBy[address] = number;
          flash[address] = record.data[i];
        }
        break;
      case kEndOfFile:
        if (!record.data.empty())
          throw ToolError(at(number) + "an end-of-file record holds no data");
        endOfFile = number;
        break;
      case kExtendedSegmentAddress:
      case kExtendedLinearAddress:
        try {
          const std::uint32_t value = AddressValue(record);
          base = record.type == kExtendedLinearAddress ? value << 16 : value << 4;
        } catch (const ToolError& error) {
          throw ToolError(at(number) + error.what());
        }
        break;
      default:
        throw ToolError(at(number) + "record type " + text::UpperHex(record.type, 2) +
                        " is not read (only 00, 01, 02 and 04 are)");
    }
  }
  if (!endOfFile)
    throw ToolError(at(number + 1) + "no end-of-file record: the file may be cut short");
  return flash;
}

}  // namespace quillon::image_tools
