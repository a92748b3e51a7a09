/*
 * Lists every adapter interface the walk reports, and attaches the device that the walk returns to
 * the update-mode entry with the same path.
 */
#include "cli/adapter_listing.h"

#include "discovery/adapter_walk.h"

namespace quillon::cli {

std::vector<PresentAdapter> PresentAdapters(HidSystem& hid) {
  std::vector<PresentAdapter> adapters;
  std::shared_ptr<HidDevice> published =
      WalkAdapters(hid, [&](HidDevice& device, const HidAttributes& ids) {
        adapters.push_back({IsUpdateMode(ids), ids, std::string(device.Path()), nullptr});
        return true;
      });
  if (!published) return adapters;
  // Matching is by path. Only update-mode entries whose path equals the returned device's take it;
  // every other entry keeps a null device.
  for (PresentAdapter& adapter : adapters)
    if (adapter.updateMode && adapter.path == published->Path()) adapter.device = published;
  return adapters;
}

const char* ModeName(bool updateMode) { return updateMode ? "update" : "normal"; }

}  // namespace quillon::cli
