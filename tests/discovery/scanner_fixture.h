#pragma once
// A scanner on a simulated HID system with a virtual clock, and the few
// questions its tests ask of what it published.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "discovery/device_scanner.h"
#include "sim/model/mode_switching_adapter.h"
#include "sim/model/sim_hid_system.h"
#include "tests/support/button_log.h"

namespace quillon::test {

using namespace std::chrono_literals;

inline constexpr auto kRestartTime = 500ms;

inline std::shared_ptr<sim::ModeSwitchingAdapter> MakeAdapter(
    sim::AdapterMode mode, std::uint16_t normalModeProductId = protocol::kNormalModeProductIds[0]) {
  return std::make_shared<sim::ModeSwitchingAdapter>(
      std::make_shared<sim::SimAdapter>(sim::DefaultIdentity()), mode, normalModeProductId,
      kRestartTime);
}

inline std::vector<sim::StringRequest> TheNormalModeRequest() {
  std::vector<sim::StringRequest> requests;
  for (std::uint8_t length : protocol::kNormalModeRequestLengths)
    requests.push_back({protocol::kNormalModeStringIndex, length});
  return requests;
}

class ScannerTest : public testing::Test {
 protected:
  // The adapter a report through the published handle reaches, or null when
  // none is published or the report reaches no adapter.
  const sim::ModeSwitchingAdapter* PublishedAdapter(
      const std::vector<std::shared_ptr<sim::ModeSwitchingAdapter>>& adapters) {
    std::shared_ptr<DeviceHandle> handle = state.device.Take();
    if (!handle) return nullptr;
    std::vector<std::size_t> before;
    for (const auto& adapter : adapters) before.push_back(adapter->Adapter().Received().size());
    Report probe{protocol::kReportId, protocol::kLeadByte, 0x7F};  // a command no adapter knows
    if (!handle->WriteReport(probe)) return nullptr;
    for (std::size_t i = 0; i < adapters.size(); ++i)
      if (adapters[i]->Adapter().Received().size() != before[i]) return adapters[i].get();
    return nullptr;
  }

  bool ButtonEnabledLast() const { return !button.States().empty() && button.States().back(); }

  UpdateState state;
  sim::SimHidSystem hid{sim::SleepMode::Virtual};
  ButtonLog button;
  DeviceScanner scanner{state, hid, button};
};

}  // namespace quillon::test
