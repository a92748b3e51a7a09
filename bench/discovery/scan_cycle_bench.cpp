// The cost of one scanner cycle as the number of present HID interfaces
// grows. Every interface is looked up through a fresh enumeration, so the
// cycle makes one enumeration per interface plus the one that finds none.

#include <benchmark/benchmark.h>

#include <memory>

#include "discovery/device_scanner.h"
#include "sim/model/mode_switching_adapter.h"
#include "sim/model/sim_hid_system.h"

namespace quillon {
namespace {

class NoButton : public UpdateButton {
 public:
  void SetUpdateButtonEnabled(bool) override {}
};

// Other devices first and the update-mode adapter last, so every cycle walks
// all interfaces and publishes a handle.
void BM_ScanCycle(benchmark::State& benchState) {
  const auto interfaces = static_cast<int>(benchState.range(0));
  sim::SimHidSystem hid(sim::SleepMode::Virtual);
  for (int i = 1; i < interfaces; ++i)
    hid.AddOtherDevice({0x046D, static_cast<std::uint16_t>(0xC000 + i)});
  hid.AddAdapter(std::make_shared<sim::ModeSwitchingAdapter>(
      std::make_shared<sim::SimAdapter>(sim::DefaultIdentity()), sim::AdapterMode::Update,
      protocol::kNormalModeProductIds[0], std::chrono::milliseconds(0)));
  UpdateState state;
  NoButton button;
  DeviceScanner scanner(state, hid, button);

  for (auto _ : benchState) scanner.ScanCycle();

  benchState.counters["enumerations_per_cycle"] =
      static_cast<double>(hid.Enumerations()) / static_cast<double>(benchState.iterations());
  benchState.counters["interfaces"] = interfaces;
}
BENCHMARK(BM_ScanCycle)->Arg(1)->Arg(8)->Arg(32)->Arg(128);

}  // namespace
}  // namespace quillon

BENCHMARK_MAIN();
