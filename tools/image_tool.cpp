/*
 * Runs quillon-image once. The first argument picks a subcommand and the rest go to it, while
 * --help prints the usage. Every ToolError from a subcommand becomes one line on err and exit
 * status 1; success returns 0. User text in messages goes through OneLine.
 */
#include "tools/image_tool.h"

#include <cstdio>
#include <string_view>

#include "tools/commands.h"
#include "tools/tool_error.h"

namespace quillon::image_tools {
namespace {

constexpr std::string_view kUsage =
    "usage:\n"
    "  quillon-image pack FLASH IMAGE --image-version V --base-version V --match-byte V\n"
    "                     --product-code HEX4 --match-block HEX16\n"
    "      writes the signed image of a flash file\n"
    "  quillon-image plain FLASH IMAGE\n"
    "      writes the plain image of a flash file: no header and no checksum; it\n"
    "      is programmed into any adapter without a check\n"
    "  quillon-image inspect [--require-signed] IMAGE\n"
    "      prints an image's form and fields; fails when its checksum does not hold.\n"
    "      IMAGE is 32800 bytes, or Intel HEX named as FLASH is, read as the plain\n"
    "      image that plain makes of it (and its ignored start address shown)\n"
    "  quillon-image demo-flash FLASH\n"
    "      writes the flash content of the demo image\n"
    "FLASH is 32768 bytes, or Intel HEX (records 00-05) when its name ends in .hex\n"
    "or .ihx: addresses 0x0000-0x7FFF, bytes no record sets 0xFF; a start address\n"
    "(record 03 or 05) is ignored, as a flash image has no entry point. A file\n"
    "that reads as Intel HEX under another name is refused.\n"
    "V is a byte, 0x5A or 90; HEX4 and HEX16 are bytes as hex digits in stored\n"
    "order, e.g. --product-code 4410 --match-block 5155494C4C4F4E31\n";

// Messages quote the user's arguments and paths; a control character in
// them is shown escaped, so that an error stays one line and cannot steer
// the terminal.
std::string OneLine(std::string_view text) {
  std::string line;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 0x80 and up pass unchanged, so UTF-8 names keep their form; only bytes below 0x20 and
    // 0x7F are escaped.
    if (byte >= 0x20 && byte != 0x7F) {
      line.push_back(c);
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\t') {
      line += "\\t";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      // Eight bytes hold "\x", two hex digits and the terminating zero: ESC (0x1B) becomes \x1B.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      line += escaped;
    }
  }
  return line;
}

}  // namespace

int RunImageTool(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
  // Without a command there is nothing to dispatch, and the error line carries no command name.
  if (arguments.empty()) {
    err << "quillon-image: missing command (pack, plain, inspect or demo-flash; --help for "
           "usage)\n";
    return 1;
  }
  const std::string& command = arguments.front();
  const std::span<const std::string> rest = arguments.subspan(1);
  try {
    if (command == "--help") {
      out << kUsage;
    } else if (command == "pack") {
      RunPack(rest);
    } else if (command == "plain") {
      RunPlain(rest);
    } else if (command == "inspect") {
      RunInspect(rest, out);
    } else if (command == "demo-flash") {
      RunDemoFlash(rest);
    } else {
      // An unknown command is reported here, inside the dispatch, not thrown, so it gets its own
      // wording and escaping.
      err << "quillon-image: unknown command '" << OneLine(command) << "' (--help for usage)\n";
      return 1;
    }
  } catch (const ToolError& error) {
    // Flushing first keeps what a subcommand already printed, such as inspect's fields before a
    // checksum mismatch, ahead of the error when both streams share a terminal.
    out.flush();
    // Only the four known command names reach this handler, so `command` needs no escaping; the
    // message may quote user paths and does.
    err << "quillon-image " << command << ": " << OneLine(error.what()) << '\n';
    return 1;
  }
  return 0;
}

}  // namespace quillon::image_tools
