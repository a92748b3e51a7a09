#pragma once
// Numbers and bytes in hexadecimal, in the forms the command-line programs
// print them.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace quillon::text {

// `digits` digits at least, lowercase, no prefix: "1a34", as USB ids are
// written.
inline std::string LowerHex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, static_cast<unsigned>(value));
  return text;
}

// The same in uppercase: "5A".
inline std::string UpperHex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  return text;
}

// "0x" and uppercase digits, as the messages write codes and versions:
// "0x80000010", "0x01".
inline std::string HexValue(std::uint32_t value, int digits) {
  return "0x" + UpperHex(value, digits);
}

// Each byte as two digits in the form `each` writes, with `separator`
// between them: HexBytes(bytes, " ", HexValue) is "0x44 0x10".
inline std::string HexBytes(std::span<const std::uint8_t> bytes, std::string_view separator,
                            std::string (*each)(std::uint32_t, int)) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    if (!text.empty()) text += separator;
    text += each(byte, 2);
  }
  return text;
}

}  // namespace quillon::text
