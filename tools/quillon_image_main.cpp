// quillon-image: makes and checks the firmware images built into Quillon.

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/commands.h"
#include "tools/tool_error.h"

namespace {

constexpr std::string_view kUsage =
    "usage:\n"
    "  quillon-image pack FLASH IMAGE --image-version V --base-version V --match-byte V\n"
    "                     --product-code HEX4 --match-block HEX16\n"
    "      writes the signed image of a 32768-byte flash file\n"
    "  quillon-image inspect [--require-signed] IMAGE\n"
    "      prints an image's form and fields; fails when its checksum does not hold\n"
    "  quillon-image demo-flash FLASH\n"
    "      writes the flash content of the demo image\n"
    "V is a byte, 0x5A or 90; HEX4 and HEX16 are bytes as hex digits in stored\n"
    "order, e.g. --product-code 4410 --match-block 5155494C4C4F4E31\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace quillon::image_tools;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty()) {
    std::cerr << "quillon-image: missing command (pack, inspect or demo-flash; --help for usage)\n";
    return 1;
  }
  const std::string& command = arguments.front();
  const std::span<const std::string> rest = std::span(arguments).subspan(1);
  try {
    if (command == "--help") {
      std::cout << kUsage;
    } else if (command == "pack") {
      RunPack(rest);
    } else if (command == "inspect") {
      RunInspect(rest, std::cout);
    } else if (command == "demo-flash") {
      RunDemoFlash(rest);
    } else {
      std::cerr << "quillon-image: unknown command '" << command << "' (--help for usage)\n";
      return 1;
    }
  } catch (const ToolError& error) {
    std::cout.flush();
    std::cerr << "quillon-image " << command << ": " << error.what() << '\n';
    return 1;
  }
  return 0;
}
