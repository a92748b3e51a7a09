#pragma once
// One walk of the present HID interfaces in index order, as the scanner
// makes it every cycle.

#include <memory>
#include <utility>

#include "discovery/adapter_identity.h"
#include "discovery/hid_system.h"

namespace quillon {

// Each interface of the adapter, in either mode, is handed to `seen` with
// its identity; `seen` returns false to end the walk there. Returns the
// update-mode interface found last, still open: the one the scanner
// publishes. Every other interface opened is closed before the walk returns.
template <typename Seen>
std::unique_ptr<HidDevice> WalkAdapters(HidSystem& hid, Seen&& seen) {
  std::unique_ptr<HidDevice> updateMode;
  for (unsigned index = 0;; ++index) {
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

}  // namespace quillon
