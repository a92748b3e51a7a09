/*
 * Recognises whether a shown prompt is one the update command can produce. Each known format is
 * matched character by character, with %08X required to be one of that message's listed codes and
 * %02X accepting any two upper-case hex digits. The caption and style must also match that
 * message's.
 */
#include "fuzz/update/own_messages.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quillon::fuzz {
namespace {

struct OwnMessage {
  std::string_view format;
  std::string_view caption;
  PromptStyle style;
  // The codes a "%08X" may stand for; a "%02X" may stand for any byte.
  std::vector<std::uint32_t> codes;
};

// The codes are listed per message, so a valid code shown under the wrong message fails to match.
const OwnMessage kOwnMessages[] = {
    {text::kTryAgain, "ERROR", PromptStyle::Error, {0x80000010, 0x80000011}},
    {text::kCantUpdate, "ERROR", PromptStyle::Error, {0x70000010, 0x70000012}},
    {text::kCode,
     "ERROR",
     PromptStyle::Error,
     {0x80000012, 0x80000013, 0x80000014, 0x80000015, 0x80000016}},
    {text::kNoNeed, "INFO", PromptStyle::Information, {}},
    {text::kDifferentProduct, "ERROR", PromptStyle::Error, {}},
    {text::kDowngrade, "UPDATE", PromptStyle::Question, {}},
    {text::kFail, "ERROR", PromptStyle::Error, {}},
    {text::kSuccess, "OK", PromptStyle::Plain, {}},
    {text::kResetFailed, "WARNING", PromptStyle::Warning, {}},
};

// Upper-case hex digits, as the messages print them.
bool ReadHex(std::string_view text, std::size_t digits, std::uint32_t& value) {
  // Too few characters left, or any character outside 0-9 and A-F, lower case included, fails the
  // read.
  if (text.size() < digits) return false;
  value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    // "80000010", for example, accumulates digit by digit to 0x80000010.
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return true;
}

bool Matches(std::string_view text, const OwnMessage& message) {
  std::string_view format = message.format;
  while (!format.empty()) {
    // Only these two placeholders are recognised; any other character, a lone % included, must
    // appear literally.
    const std::size_t digits = format.starts_with("%08X") ? 8 : format.starts_with("%02X") ? 2 : 0;
    if (digits == 0) {
      if (text.empty() || text.front() != format.front()) return false;
      text.remove_prefix(1);
      format.remove_prefix(1);
      continue;
    }
    std::uint32_t value = 0;
    if (!ReadHex(text, digits, value)) return false;
    if (digits == 8 &&
        std::find(message.codes.begin(), message.codes.end(), value) == message.codes.end())
      return false;
    text.remove_prefix(digits);
    format.remove_prefix(4);
  }
  // Text left over once the format is used up means a longer message, not a match.
  return text.empty();
}

}  // namespace

bool IsOwnMessage(const std::string& text, const std::string& caption, PromptStyle style) {
  // Caption and style are compared before the text match.
  for (const OwnMessage& message : kOwnMessages)
    if (caption == message.caption && style == message.style && Matches(text, message)) return true;
  return false;
}

}  // namespace quillon::fuzz
