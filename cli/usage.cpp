/*
 * Holds the one table of exit statuses and their meanings, and the help text whose "Exit status"
 * section is printed from that table, so that the codes and their descriptions cannot drift apart.
 * The help text is built at run time so that it shows the longest allowed --wait from
 * kLongestWait.
 */
#include "cli/usage.h"

#include <cstdio>

#include "cli/cli_options.h"
#include "cli/exit_status.h"

namespace quillon::cli {

std::span<const ExitStatusInfo> ExitStatuses() {
  // Static storage, so the span returned at the end stays valid for the whole program. The table's
  // order is the order the help lists the statuses in.
  static constexpr ExitStatusInfo kStatuses[] = {
      {ExitStatus::kSuccess, "the adapter was updated, verified and reset"},
      {ExitStatus::kDeviceError,
       "the adapter did not take a command or answer it, or its checksum did not match"},
      {ExitStatus::kUsage, "the command line is wrong"},
      {ExitStatus::kResetWarning,
       "updated and verified, but the reset command failed: press the adapter's reset key"},
      {ExitStatus::kNoUpdateNeeded,
       "the adapter needs no update, or its downgrade or the plain image was declined; nothing "
       "was changed"},
      {ExitStatus::kDifferentProduct, "the adapter says the image is for a different product"},
      {ExitStatus::kImageRefused, "the adapter refuses the image (locked, or not its firmware)"},
      {ExitStatus::kNoAdapter, "no adapter was found in time"},
      {ExitStatus::kNoAccess, "the adapter's device node may not be opened by this user"},
      {ExitStatus::kImageUnreadable, "the --image file is missing or cannot be read"},
      {ExitStatus::kImageWrongSize, "the --image file is not 32800 bytes long"},
      {ExitStatus::kImageChecksumMismatch,
       "the --image file is signed, but its header's checksum does not match its flash content"},
      {ExitStatus::kImageOtherProduct,
       "the --image file is signed for another product than this program's adapter"},
      {ExitStatus::kRecordNotWritten,
       "the --record file cannot be created, or is there and --force was not given"},
      {ExitStatus::kImageBadHex,
       "the --image file is Intel HEX (*.hex, *.ihx), but a record of it cannot be read or "
       "programmed"},
      {ExitStatus::kImageHexUnnamed,
       "the --image file is Intel HEX, but its name does not end in .hex or .ihx"},
      {ExitStatus::kInterrupted, "stopped by Ctrl-C while waiting; nothing was changed"},
  };
  // The array converts to a span over all 17 entries.
  return kStatuses;
}

std::string UsageText() {
  // Adjacent literals join first; adding std::to_string then turns the result into a std::string,
  // so the stated limit always follows kLongestWait.
  std::string text =
      "Usage: quillon-cli <command> [options]\n"
      "\n"
      "Rewrites the adapter's firmware with the image built into this program, or\n"
      "with an image file.\n"
      "\n"
      "Commands:\n"
      "  update   wait for the adapter, restart it in update mode if it is in normal\n"
      "           mode, then program it with the image and verify it\n"
      "  list     show the adapters present: mode, vendor:product and device path\n"
      "  info     show the image's header and, if an adapter in update mode\n"
      "           is present, its identity; programs nothing\n"
      "\n"
      "Options:\n"
      "  --wait SECONDS   how long update waits for the adapter (default 30, at most " +
      std::to_string(kLongestWait.count()) +
      ")\n"
      "  --yes            answer yes if update asks whether to downgrade or to program\n"
      "                   a plain image\n"
      "  --no-downgrade   answer no if update asks whether to downgrade\n"
      "                   (without either, update asks on the terminal, and answers\n"
      "                   no when there is none)\n"
      "  --image FILE     update: program this 32800-byte image instead of the built-in\n"
      "                   one; info: show its header. A signed image is checked against\n"
      "                   the adapter as the built-in one is. A plain image (no header)\n"
      "                   is programmed without any check: update asks first, and\n"
      "                   --yes answers yes. An Intel HEX file (*.hex, *.ihx) is the\n"
      "                   plain image of its records\n"
      "  --record FILE    update: write every report, string request, adapter arrival\n"
      "                   and removal, and the outcome to FILE as JSON Lines, one line\n"
      "                   as it happens\n"
      "  --force          let --record replace a file that is there\n"
      "  --json           print one JSON object per result, for scripts\n"
      "  --verbose        print why a device operation failed\n"
      "  --help, -h       print this help\n"
      "  --version        print the version\n"
      "\n"
      "Ctrl-C stops update while it waits; once programming has started, the update\n"
      "finishes.\n"
      "\n"
      "Exit status:\n";
  // Each row is two spaces, the number right-aligned in three columns, two spaces and the meaning.
  // Status 0 gives "    0  the adapter was updated, verified and reset".
  for (const ExitStatusInfo& info : ExitStatuses()) {
    // 160 bytes hold the longest meaning with its prefix; snprintf would cut a longer row, not
    // overrun the buffer.
    char line[160];
    std::snprintf(line, sizeof line, "  %3d  %s\n", ToInt(info.status), info.meaning);
    text += line;
  }
  // The text ends with the newline of the last status row.
  return text;
}

}  // namespace quillon::cli
