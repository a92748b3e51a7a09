// The Intel HEX reader of quillon-image on arbitrary text. Promises checked:
// it ends with the flash content or a ToolError, nothing else; an error is
// one line, names the file and a line number from 1 to one past the last
// line; a flash content read is the same when written out again as HEX
// (16 bytes a record, the whole flash) and read back.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/intel_hex.h"
#include "tools/tool_error.h"

namespace {

using quillon::kFlashSize;

[[noreturn]] void Broken(const char* promise, const std::string& detail) {
  std::fprintf(stderr, "broken promise: %s: %s\n", promise, detail.c_str());
  std::abort();
}

// The whole flash as data records under a linear base of 0.
std::string AsHex(const std::array<std::uint8_t, kFlashSize>& flash) {
  std::string text;
  char line[64];
  for (std::size_t address = 0; address < flash.size(); address += 16) {
    unsigned sum = 16 + (address >> 8) + (address & 0xFF);
    int at = std::snprintf(line, sizeof line, ":10%04X00", static_cast<unsigned>(address));
    for (std::size_t i = 0; i < 16; ++i) {
      sum += flash[address + i];
      at += std::snprintf(line + at, sizeof line - at, "%02X", flash[address + i]);
    }
    std::snprintf(line + at, sizeof line - at, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    text += line;
  }
  return text + ":00000001FF\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
                            (text.empty() || text.back() == '\n' ? 0 : 1);
  try {
    const auto flash = quillon::image_tools::ParseIntelHex(text, "f.hex");
    const auto again = quillon::image_tools::ParseIntelHex(AsHex(flash), "again.hex");
    if (again != flash) Broken("read back", "the flash differs");
  } catch (const quillon::image_tools::ToolError& error) {
    const std::string message = error.what();
    if (message.find('\n') != std::string::npos) Broken("one line", message);
    if (!message.starts_with("f.hex:")) Broken("names the file", message);
    const unsigned long line = std::strtoul(message.c_str() + 6, nullptr, 10);
    if (line < 1 || line > lines + 1) Broken("line number", message);
  }
  return 0;
}
