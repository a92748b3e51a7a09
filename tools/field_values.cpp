/*
 * Turns command-line text into header values. ParseByteValue reads one byte, decimal or 0x hex.
 * ParseHexBytes reads a fixed count of bytes given as paired hex digits. Each failure throws a
 * ToolError that quotes the input as typed.
 */
#include "tools/field_values.h"

#include <charconv>
#include <string>

#include "text/quoted.h"
#include "tools/tool_error.h"

namespace quillon::image_tools {
namespace {

using text::Quoted;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::uint8_t ParseByteValue(std::string_view text) {
  // The quoted form is made before `digits` is narrowed, so the message shows the whole argument,
  // 0x included.
  const std::string quoted = Quoted(text);
  int base = 10;
  std::string_view digits = text;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    base = 16;
    digits.remove_prefix(2);
  }
  unsigned long value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // from_chars stops at the first character it cannot read, so an end short of the text means
  // trailing characters, as in "12a" in base 10. An empty text, or "0x" alone, fails here too.
  if (digits.empty() || end != digits.data() + digits.size() ||
      (error != std::errc{} && error != std::errc::result_out_of_range))
    throw ToolError(quoted + " is not a byte value (0x00 to 0xFF)");
  // Overflow of unsigned long and values such as 300 are both reported as out of range, not as
  // malformed.
  if (error == std::errc::result_out_of_range || value > 0xFF)
    throw ToolError(quoted + " is out of range (0x00 to 0xFF)");
  return static_cast<std::uint8_t>(value);
}

std::vector<std::uint8_t> ParseHexBytes(std::string_view text, std::size_t count) {
  const std::string quoted = Quoted(text);
  // The length is checked before any digit: --product-code 441 fails with "expected 4 hex digits,
  // got 3".
  if (text.size() != 2 * count)
    throw ToolError(quoted + ": expected " + std::to_string(2 * count) + " hex digits, got " +
                    std::to_string(text.size()));
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < count; ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) throw ToolError(quoted + " is not hex digits");
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

}  // namespace quillon::image_tools
