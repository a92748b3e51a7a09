#pragma once
// Which mode an interface's USB identity says the adapter is in.

#include <algorithm>

#include "discovery/hid_system.h"
#include "engine/adapter_protocol.h"

namespace quillon {

inline bool IsUpdateMode(const HidAttributes& attributes) {
  return attributes.vendorId == protocol::kUpdateModeVendorId &&
         attributes.productId == protocol::kUpdateModeProductId;
}

inline bool IsNormalMode(const HidAttributes& attributes) {
  return attributes.vendorId == protocol::kNormalModeVendorId &&
         std::ranges::find(protocol::kNormalModeProductIds, attributes.productId) !=
             protocol::kNormalModeProductIds.end();
}

}  // namespace quillon
