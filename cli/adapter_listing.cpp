#include "cli/adapter_listing.h"

#include <cstdio>

#include "discovery/adapter_identity.h"

namespace quillon::cli {

std::vector<PresentAdapter> PresentAdapters(HidSystem& hid) {
  std::vector<PresentAdapter> adapters;
  PresentAdapter* lastUpdateMode = nullptr;
  std::shared_ptr<HidDevice> lastUpdateDevice;
  for (unsigned index = 0;; ++index) {
    std::unique_ptr<HidDevice> device = hid.OpenInterface(index);
    if (!device) break;
    HidAttributes ids;
    if (!device->GetAttributes(ids)) continue;
    const bool update = IsUpdateMode(ids);
    if (!update && !IsNormalMode(ids)) continue;
    adapters.push_back({update, ids, std::string(device->Path()), nullptr});
    if (update) lastUpdateDevice = std::move(device);
  }
  for (PresentAdapter& adapter : adapters)
    if (adapter.updateMode) lastUpdateMode = &adapter;
  if (lastUpdateMode) lastUpdateMode->device = std::move(lastUpdateDevice);
  return adapters;
}

const char* ModeName(bool updateMode) { return updateMode ? "update" : "normal"; }

std::string HexId(std::uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", id);
  return text;
}

}  // namespace quillon::cli
