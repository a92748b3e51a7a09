/*
 * Lists the adapters: first each one the HID system could open, with access true, then each denied
 * device node, with access false. Each is written as one JSON object per line or as one padded
 * text line. The exit status prefers any openable adapter over denied nodes, and denied nodes over
 * nothing found. In JSON mode the messages on err are left out, so out holds only the objects.
 */
#include "cli/list_run.h"

#include "cli/adapter_listing.h"
#include "cli/json_writer.h"
#include "discovery/adapter_identity.h"
#include "text/hex.h"

namespace quillon::cli {
namespace {

void Print(const CliOptions& options, const Console& console, const char* mode,
           const HidAttributes& ids, const std::string& path, bool access) {
  if (options.json) {
    JsonObject adapter;
    adapter.Add("mode", mode)
        .Add("vendorId", text::LowerHex(ids.vendorId, 4))
        .Add("productId", text::LowerHex(ids.productId, 4))
        .Add("path", path)
        .Add("access", access);
    std::fprintf(console.out, "%s\n", adapter.Text().c_str());
  } else {
    // %-6s pads the mode name to six characters so the identifiers line up; each id is four
    // lower-case hex digits, as in 00ab:12cd.
    std::fprintf(console.out, "%-6s  %s:%s  %s%s\n", mode, text::LowerHex(ids.vendorId, 4).c_str(),
                 text::LowerHex(ids.productId, 4).c_str(), path.c_str(),
                 access ? "" : "  (no access)");
  }
}

}  // namespace

ExitStatus RunList(const CliOptions& options, Platform& platform, const Console& console) {
  const std::vector<PresentAdapter> adapters = PresentAdapters(platform.Hid());
  for (const PresentAdapter& adapter : adapters)
    Print(options, console, ModeName(adapter.updateMode), adapter.ids, adapter.path, true);
  const std::vector<DeniedNode> denied = platform.DeniedNodes();
  for (const DeniedNode& node : denied)
    Print(options, console, ModeName(IsUpdateMode(node.ids)), node.ids, node.node, false);
  std::fflush(console.out);

  // Openable adapters give success even when other nodes were denied.
  if (!adapters.empty()) return ExitStatus::kSuccess;
  if (!denied.empty()) {
    if (!options.json)
      std::fprintf(console.err, "quillon-cli: the adapter's device node may not be opened\n%s\n",
                   platform.AccessAdvice().c_str());
    return ExitStatus::kNoAccess;
  }
  if (!options.json) std::fprintf(console.err, "quillon-cli: no adapter found\n");
  return ExitStatus::kNoAdapter;
}

}  // namespace quillon::cli
