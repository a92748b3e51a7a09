#pragma once
// One walk of the present HID interfaces in index order, as the scanner
// makes it every cycle.

#include <memory>
#include <utility>

#include "discovery/adapter_identity.h"
#include "discovery/hid_system.h"

namespace quillon {

// Each interface of the adapter, in either mode, is handed to `seen` with
// its identity; `seen` returns false to end the walk there. `goOn` is asked
// before each interface is opened: false ends the walk there too. Returns
// the update-mode interface found last, still open: the one the scanner
// publishes. Every other interface opened is closed before the walk returns.
template <typename Seen, typename GoOn>
std::unique_ptr<HidDevice> WalkAdapters(HidSystem& hid, Seen&& seen, GoOn&& goOn) {
  std::unique_ptr<HidDevice> updateMode;
  for (unsigned index = 0; goOn(); ++index) {
    std::unique_ptr<HidDevice> device = hid.OpenInterface(index);
    if (!device) break;
    HidAttributes attributes;
    if (!device->GetAttributes(attributes)) continue;
    const bool update = IsUpdateMode(attributes);
    if (!update && !IsNormalMode(attributes)) continue;
    const bool goOn = seen(*device, attributes);
    if (update) updateMode = std::move(device);
    if (!goOn) break;
  }
  return updateMode;
}

template <typename Seen>
std::unique_ptr<HidDevice> WalkAdapters(HidSystem& hid, Seen&& seen) {
  return WalkAdapters(hid, std::forward<Seen>(seen), [] { return true; });
}

}  // namespace quillon
