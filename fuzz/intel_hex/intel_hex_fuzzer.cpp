// The Intel HEX reader on arbitrary text. Promises checked: it ends with
// the flash content or an error, nothing else; an error is one line, names
// the file and a line number from 1 to one past the last line; a content
// read is the same when written out again as HEX (16 bytes a record, the
// whole flash, its start address if it had one) and read back; text the
// reader takes reads as Intel HEX.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/intel_hex.h"

namespace {

using quillon::kFlashSize;
using quillon::image_tools::FlashContent;

[[noreturn]] void Broken(const char* promise, const std::string& detail) {
  std::fprintf(stderr, "broken promise: %s: %s\n", promise, detail.c_str());
  std::abort();
}

// One record with its checksum.
std::string Record(std::uint8_t type, std::uint16_t offset, const std::uint8_t* data,
                   std::size_t count) {
  char text[64];
  unsigned sum = count + (offset >> 8) + (offset & 0xFF) + type;
  int at = std::snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<unsigned>(count),
                         static_cast<unsigned>(offset), static_cast<unsigned>(type));
  for (std::size_t i = 0; i < count; ++i) {
    sum += data[i];
    at += std::snprintf(text + at, sizeof text - at, "%02X", data[i]);
  }
  std::snprintf(text + at, sizeof text - at, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
  return text;
}

// The whole flash as data records under a linear base of 0.
std::string AsHex(const FlashContent& content) {
  std::string text;
  if (content.startAddress) {
    const std::uint32_t value = content.startAddress->value;
    const std::uint8_t bytes[] = {
        static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    text += Record(content.startAddress->recordType, 0, bytes, sizeof bytes);
  }
  for (std::size_t address = 0; address < content.flash.size(); address += 16)
    text += Record(0x00, static_cast<std::uint16_t>(address), &content.flash[address], 16);
  return text + ":00000001FF\n";
}

bool SameStart(const FlashContent& a, const FlashContent& b) {
  if (!a.startAddress || !b.startAddress) return !a.startAddress && !b.startAddress;
  return a.startAddress->recordType == b.startAddress->recordType &&
         a.startAddress->value == b.startAddress->value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
                            (text.empty() || text.back() == '\n' ? 0 : 1);
  const auto reading = quillon::image_tools::ReadIntelHex(text, "f.hex");
  if (reading.content) {
    if (!reading.error.empty()) Broken("content or error", reading.error);
    if (!quillon::image_tools::ReadsAsIntelHex(text)) Broken("reads as Intel HEX", "taken text");
    const auto again = quillon::image_tools::ReadIntelHex(AsHex(*reading.content), "again.hex");
    if (!again.content) Broken("read back", again.error);
    if (again.content->flash != reading.content->flash) Broken("read back", "the flash differs");
    if (!SameStart(*again.content, *reading.content))
      Broken("read back", "the start address differs");
  } else {
    const std::string& message = reading.error;
    if (message.find('\n') != std::string::npos) Broken("one line", message);
    if (!message.starts_with("f.hex:")) Broken("names the file", message);
    const unsigned long line = std::strtoul(message.c_str() + 6, nullptr, 10);
    if (line < 1 || line > lines + 1) Broken("line number", message);
  }
  return 0;
}
