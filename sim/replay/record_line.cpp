/*
 * Parses one line holding a flat JSON-style object, whose values are strings, integers, true,
 * false or null, into a RecordLine, and quotes strings back into the same form. LineParser walks
 * the text with the single cursor at_. Take skips spaces, tabs and carriage returns before looking
 * at a character, and Word matches exactly at the cursor. Any failure stops the whole parse, and
 * the error names the 1-based column where the cursor stood. RecordString escapes what String
 * reads back, so quoted text round-trips.
 */
#include "sim/replay/record_line.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace quillon::sim {
namespace {

class LineParser {
 public:
  explicit LineParser(std::string_view text) : text_(text) {}

  std::optional<RecordLine> Object(std::string& error) {
    RecordLine line;
    // An empty object "{}" is accepted and gives an empty line.
    if (!Take('{')) return Fail(error, "expected '{'");
    if (!Take('}')) {
      do {
        std::string name;
        if (!String(name)) return Fail(error, "expected a name in quotes");
        if (!Take(':')) return Fail(error, "expected ':' after " + RecordString(name));
        RecordValue value;
        if (!Value(value)) return Fail(error, "expected a string, number, true, false or null");
        // emplace refuses an existing key, which turns a repeated name into an error instead of
        // overwriting the first value.
        if (!line.emplace(std::move(name), std::move(value)).second)
          return Fail(error, "a name given twice");
      } while (Take(','));
      if (!Take('}')) return Fail(error, "expected ',' or '}'");
    }
    // Only trailing spaces, tabs or carriage returns may follow the closing brace.
    SkipSpace();
    if (at_ != text_.size()) return Fail(error, "text after the object");
    return line;
  }

 private:
  std::optional<RecordLine> Fail(std::string& error, const std::string& what) const {
    // The column is at_ plus one at the point of failure; for example, a failure at the first
    // character reports column 1.
    error = "column " + std::to_string(at_ + 1) + ": " + what;
    return std::nullopt;
  }
  void SkipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r'))
      ++at_;
  }
  bool Take(char c) {
    SkipSpace();
    if (at_ == text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool Word(std::string_view word) {
    // Does not skip spaces itself; Value has already skipped them before trying the literals.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool Value(RecordValue& value) {
    SkipSpace();
    if (at_ == text_.size()) return false;
    if (text_[at_] == '"') {
      std::string text;
      if (!String(text)) return false;
      value = std::move(text);
      return true;
    }
    // The literals are tried before a number; "null" stores nullptr in the value.
    for (const auto& [word, constant] : {std::pair<std::string_view, RecordValue>{"true", true},
                                         {"false", false},
                                         {"null", nullptr}}) {
      if (Word(word)) {
        value = constant;
        return true;
      }
    }
    // Only integers that fit in long long are read. from_chars takes a leading '-' but not '+',
    // and any fraction left over makes the enclosing object fail at its ',' or '}' check.
    long long number = 0;
    const auto [end, failure] =
        std::from_chars(text_.data() + at_, text_.data() + text_.size(), number);
    if (failure != std::errc() || end == text_.data() + at_) return false;
    at_ = static_cast<std::size_t>(end - text_.data());
    value = number;
    return true;
  }

  bool String(std::string& text) {
    if (!Take('"')) return false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // Raw control bytes inside a string are rejected; they must arrive escaped.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        text += c;
        continue;
      }
      if (at_ == text_.size()) return false;
      switch (const char escaped = text_[at_++]) {
        case '"':
        case '\\':
        case '/':
          text += escaped;
          break;
        case 'b':
          text += '\b';
          break;
        case 'f':
          text += '\f';
          break;
        case 'n':
          text += '\n';
          break;
        case 'r':
          text += '\r';
          break;
        case 't':
          text += '\t';
          break;
        case 'u':
          if (!Unicode(text)) return false;
          break;
        default:
          return false;
      }
    }
    return false;
  }

  // \uXXXX as UTF-8; the record only ever escapes control characters.
  bool Unicode(std::string& text) {
    unsigned code = 0;
    const auto [end, failure] = std::from_chars(
        text_.data() + at_, text_.data() + std::min(text_.size(), at_ + 4), code, 16);
    if (failure != std::errc() || end != text_.data() + at_ + 4) return false;
    at_ += 4;
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += static_cast<char>(0xC0 | code >> 6);
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | code >> 12);
      text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<RecordLine> ParseRecordLine(std::string_view text, std::string& error) {
  return LineParser(text).Object(error);
}

std::string RecordString(std::string_view text) {
  std::string quoted(1, '"');
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + '"';
}

}  // namespace quillon::sim
