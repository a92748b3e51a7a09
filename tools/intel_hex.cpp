/*
 * Reads Intel HEX text into the flash. HexReader walks the text line by line: ParseRecord checks
 * each line's form and checksum, and Take applies the record by type. That moves the address base,
 * stores data, sets a start address aside or marks the end of the file. setBy_ keeps which line
 * set each byte, so an overlap names both lines. ReadsAsIntelHex reuses NextLine and ParseRecord
 * only to tell whether raw bytes look like HEX.
 */
#include "tools/intel_hex.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "text/hex.h"

namespace quillon::image_tools {
namespace {

enum RecordType : std::uint8_t {
  kData = 0x00,
  kEndOfFile = 0x01,
  kExtendedSegmentAddress = 0x02,
  kStartSegmentAddress = 0x03,
  kExtendedLinearAddress = 0x04,
  kStartLinearAddress = 0x05,
};

std::string Hex(unsigned value, int digits) { return text::HexValue(value, digits); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One parsed line: `offset` is its 16-bit address field, and `data` the bytes between the type and
// the checksum.
struct Record {
  std::uint8_t type = 0;
  std::uint16_t offset = 0;
  std::vector<std::uint8_t> data;
};

// Takes the next line off `text`, without its line break and trailing
// blanks.
std::string_view NextLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  // A last line without '\n' takes the rest of the text; otherwise end + 1 also drops the break
  // itself.
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  // Dropping '\r' here lets files with CRLF line ends read like the rest.
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  return line;
}

// One line; on failure `error` says what, without the line's place.
std::optional<Record> ParseRecord(std::string_view line, std::string& error) {
  if (line.empty() || line.front() != ':') {
    error = "a record starts with ':'";
    return std::nullopt;
  }
  line.remove_prefix(1);
  // An odd count fails before decoding, as for ":00000001F" with its nine digits.
  if (line.size() % 2 != 0) {
    error = "odd number of hex digits";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < line.size(); i += 2) {
    const int high = HexDigit(line[i]);
    const int low = HexDigit(line[i + 1]);
    if (high < 0 || low < 0) {
      error = "not a hex digit in '" + std::string(line) + "'";
      return std::nullopt;
    }
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  // Count, offset (2), type, data, checksum.
  if (bytes.size() < 5) {
    error = "record too short";
    return std::nullopt;
  }
  // A record is count, two offset bytes, type, count data bytes and checksum, so ":00000001FF" has
  // count 0 and 5 bytes.
  const std::size_t count = bytes[0];
  if (bytes.size() != count + 5) {
    error = "record says " + std::to_string(count) + " data bytes but holds " +
            std::to_string(bytes.size() - 5);
    return std::nullopt;
  }
  // All bytes, checksum included, must sum to 0 mod 256: 00+00+00+01+FF is 0x100.
  std::uint8_t sum = 0;
  for (const std::uint8_t byte : bytes) sum = static_cast<std::uint8_t>(sum + byte);
  if (sum != 0) {
    // The needed checksum is the given one minus the sum: for ":00000001FE" the sum is 0xFF, so
    // 0xFE - 0xFF gives 0xFF.
    const auto expected = static_cast<std::uint8_t>(bytes.back() - sum);
    error = "checksum " + Hex(bytes.back(), 2) + " does not hold (the record needs " +
            Hex(expected, 2) + ")";
    return std::nullopt;
  }
  // The offset is big-endian: bytes 12 34 give 0x1234.
  return Record{bytes[3], static_cast<std::uint16_t>(bytes[1] << 8 | bytes[2]),
                std::vector<std::uint8_t>(bytes.begin() + 4, bytes.end() - 1)};
}

// The big-endian value of an address record's data bytes; empty, and
// `error` set, when it does not hold `size` of them.
std::optional<std::uint32_t> AddressValue(const Record& record, std::size_t size,
                                          std::string& error) {
  if (record.data.size() != size) {
    error = "an address record of type " + text::UpperHex(record.type, 2) + " holds " +
            std::to_string(size) + " data bytes, not " + std::to_string(record.data.size());
    return std::nullopt;
  }
  std::uint32_t value = 0;
  // Data 08 00 gives 0x0800.
  for (const std::uint8_t byte : record.data) value = value << 8 | byte;
  return value;
}

// The reading of one file, line by line.
class HexReader {
 public:
  // setBy_ has one entry per flash byte; line numbers start at 1, so 0 can mean unset. Every unset
  // byte is 0xFF.
  explicit HexReader(const std::string& path) : path_(path), setBy_(kFlashSize, 0) {
    content_.flash.fill(0xFF);
  }

  IntelHexReading Read(std::string_view text) {
    while (!text.empty()) {
      // Blank lines are counted too, so line numbers in messages match the file.
      ++number_;
      const std::string_view line = NextLine(text);
      // Blank lines are skipped before the end-of-file check, so trailing blank lines are
      // accepted.
      if (line.empty()) continue;
      if (endOfFile_)
        return Failed("a record after the end-of-file record of line " +
                      std::to_string(*endOfFile_));
      std::string error;
      const std::optional<Record> record = ParseRecord(line, error);
      if (!record || !Take(*record, error)) return Failed(error);
    }
    if (!endOfFile_) {
      // The missing record is placed one line past the last, where it belongs.
      ++number_;
      return Failed("no end-of-file record: the file may be cut short");
    }
    return {std::move(content_), {}};
  }

 private:
  IntelHexReading Failed(const std::string& what) const {
    return {std::nullopt, path_ + ":" + std::to_string(number_) + ": " + what};
  }

  bool Take(const Record& record, std::string& error) {
    switch (record.type) {
      case kData:
        return TakeData(record, error);
      case kEndOfFile:
        if (!record.data.empty()) {
          error = "an end-of-file record holds no data";
          return false;
        }
        endOfFile_ = number_;
        return true;
      case kExtendedSegmentAddress:
      case kExtendedLinearAddress: {
        const std::optional<std::uint32_t> value = AddressValue(record, 2, error);
        if (!value) return false;
        // Type 04 sets the upper 16 bits and type 02 a segment times 16: 0x0100 gives 0x01000000
        // for 04 and 0x1000 for 02.
        base_ = record.type == kExtendedLinearAddress ? *value << 16 : *value << 4;
        return true;
      }
      case kStartSegmentAddress:
      case kStartLinearAddress: {
        // Only one start address is kept, so a second one is refused and names the line of the
        // first.
        if (startLine_) {
          error = "a second start-address record (the first is on line " +
                  std::to_string(*startLine_) + ")";
          return false;
        }
        const std::optional<std::uint32_t> value = AddressValue(record, 4, error);
        if (!value) return false;
        content_.startAddress = StartAddress{record.type, *value};
        startLine_ = number_;
        return true;
      }
      default:
        error = "record type " + text::UpperHex(record.type, 2) +
                " is not read (only 00, 01, 02, 03, 04 and 05 are)";
        return false;
    }
  }

  bool TakeData(const Record& record, std::string& error) {
    for (std::size_t i = 0; i < record.data.size(); ++i) {
      // A record may run past the flash: offset 0x7FF8 with 16 bytes fails at 0x8000, and the
      // bytes stored before that are dropped with the failed reading.
      const std::uint32_t address = base_ + record.offset + static_cast<std::uint32_t>(i);
      if (address >= kFlashSize) {
        error = "address " + Hex(address, 4) + " is outside the flash (0x0000-0x7FFF)";
        return false;
      }
      // The line that set each byte, 0 for none: an overlap names both lines.
      if (setBy_[address] != 0) {
        error = "address " + Hex(address, 4) + " is already set by line " +
                std::to_string(setBy_[address]);
        return false;
      }
      setBy_[address] = number_;
      content_.flash[address] = record.data[i];
    }
    return true;
  }

  const std::string& path_;
  FlashContent content_;
  std::vector<unsigned> setBy_;
  // Set by the last extended address record; every later data record is placed relative to it.
  std::uint32_t base_ = 0;
  unsigned number_ = 0;
  // Line of the end-of-file record; once set, any later non-blank line fails.
  std::optional<unsigned> endOfFile_;
  std::optional<unsigned> startLine_;
};

}  // namespace

std::string StartAddressText(const StartAddress& start) {
  if (start.recordType == kStartSegmentAddress)
    return Hex(start.value >> 16, 4) + ":" + Hex(start.value & 0xFFFF, 4);
  return Hex(start.value, 8);
}

IntelHexReading ReadIntelHex(std::string_view text, const std::string& path) {
  // HexReader keeps a reference to `path`, which stays valid because the reader lives only for
  // this call.
  return HexReader(path).Read(text);
}

bool ReadsAsIntelHex(std::string_view bytes) {
  bool anyRecord = false;
  while (!bytes.empty()) {
    const std::string_view line = NextLine(bytes);
    if (line.empty()) continue;
    std::string error;
    if (!ParseRecord(line, error)) return false;
    anyRecord = true;
  }
  // Text with no record, such as blank lines only, is not taken as Intel HEX.
  return anyRecord;
}

bool HasIntelHexName(std::string_view path) {
  const auto endsWith = [&](std::string_view suffix) {
    return path.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), path.end() - suffix.size(), [](char a, char b) {
             // Only the path's character is lowered, the suffixes being lower case already:
             // FIRMWARE.HEX matches.
             return std::tolower(static_cast<unsigned char>(b)) == a;
           });
  };
  return endsWith(".hex") || endsWith(".ihx");
}

}  // namespace quillon::image_tools
