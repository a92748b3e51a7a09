#pragma once
// The request that makes a normal-mode adapter restart in update mode: a
// pause for an adapter that has just enumerated to settle, then the
// protocol's indexed-string requests in order, up to the first that fails.

#include <array>
#include <chrono>
#include <cstdint>
#include <span>

#include "discovery/hid_system.h"
#include "engine/adapter_protocol.h"

namespace quillon {

inline void SendNormalModeRequest(HidSystem& hid, HidDevice& device) {
  constexpr std::chrono::milliseconds kSettlePause{200};
  hid.Sleep(kSettlePause);
  std::array<std::uint8_t, 256> scratch{};
  for (std::uint8_t length : protocol::kNormalModeRequestLengths) {
    if (!device.GetIndexedString(protocol::kNormalModeStringIndex,
                                 std::span(scratch).first(length)))
      return;
  }
}

}  // namespace quillon
