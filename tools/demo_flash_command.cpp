/*
 * The demo-flash subcommand takes one operand and no options. It writes the demo content through a
 * replacing write, so an existing file is swapped whole.
 */
#include "tools/binary_file.h"
#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/demo_flash.h"

namespace quillon::image_tools {

void RunDemoFlash(std::span<const std::string> arguments) {
  const CommandLine line(arguments, {.valueOptions = {}, .flags = {}, .operands = {"FLASH file"}});
  WriteFileReplacing(line.Operand(0), MakeDemoFlash());
}

}  // namespace quillon::image_tools
