#pragma once
// The subcommands of quillon-image. Each throws ToolError for bad input; the
// message says where (a file or an option) and what.

#include <ostream>
#include <span>
#include <string>

namespace quillon::image_tools {

// pack FLASH IMAGE --image-version V --base-version V --match-byte V
//      --product-code HEX4 --match-block HEX16
void RunPack(std::span<const std::string> arguments);
// plain FLASH IMAGE
void RunPlain(std::span<const std::string> arguments);
// inspect [--require-signed] IMAGE
void RunInspect(std::span<const std::string> arguments, std::ostream& out);
// demo-flash FLASH
void RunDemoFlash(std::span<const std::string> arguments);

}  // namespace quillon::image_tools
