#include "tools/flash_file.h"

#include <algorithm>
#include <cctype>

#include "tools/binary_file.h"
#include "tools/intel_hex.h"

namespace quillon::image_tools {
namespace {

// A HEX file of the whole flash with 16 bytes a record is about 90 KB; this
// leaves room for short records and comments, and keeps a wrong file from
// being read whole.
constexpr std::size_t kLongestHexFile = 4 * 1024 * 1024;

bool EndsWithNoCase(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(b)) == a;
         });
}

}  // namespace

std::array<std::uint8_t, kFlashSize> ReadFlashFile(const std::string& path) {
  if (EndsWithNoCase(path, ".hex") || EndsWithNoCase(path, ".ihx"))
    return ParseIntelHex(ReadTextFile(path, kLongestHexFile), path);
  const std::vector<std::uint8_t> bytes = ReadFileOfSize(path, kFlashSize);
  std::array<std::uint8_t, kFlashSize> flash{};
  std::copy(bytes.begin(), bytes.end(), flash.begin());
  return flash;
}

}  // namespace quillon::image_tools
