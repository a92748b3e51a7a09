/*
 * Builds the demo flash in one fill pass over every address, then writes the banner over its first
 * bytes.
 */
#include "tools/demo_flash.h"

#include <algorithm>
#include <string_view>

namespace quillon::image_tools {

std::array<std::uint8_t, kFlashSize> MakeDemoFlash() {
  std::array<std::uint8_t, kFlashSize> flash{};
  for (std::size_t address = 0; address < flash.size(); ++address)
    flash[address] = static_cast<std::uint8_t>(address + 3 * (address >> 8));
  // The explicit length 22 is the 21 banner characters plus the zero byte; a plain literal's view
  // would stop before that zero.
  constexpr std::string_view kBanner{"Quillon demo firmware\0", 22};
  std::copy(kBanner.begin(), kBanner.end(), flash.begin());
  return flash;
}

}  // namespace quillon::image_tools
