// One whole "Update Firmware" command against the simulated adapter with no
// delay: how many reports per second the engine moves, and the engine time
// of one update (the simulated adapter's own work included).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/support/instant_adapter.h"
#include "engine/update_command.h"
#include "sim/model/sim_adapter.h"
#include "tests/support/test_images.h"

namespace quillon {
namespace {

using bench::InstantAdapter;
using bench::SilentWindow;

// Reports of one signed update: query-device, 589 programming reports, two
// checksum queries, the reset.
constexpr int kReportsPerUpdate = 593;

void BM_SignedUpdate(benchmark::State& bench) {
  const std::vector<FirmwareImage> images{test::DemoSignedImage()};
  UpdateState state;
  SilentWindow window;
  UpdateCommand command(state, window, images);
  for (auto _ : bench) {
    // A fresh adapter per update keeps its record of reports from growing.
    bench.PauseTiming();
    auto adapter = std::make_shared<sim::SimAdapter>(sim::DefaultIdentity());
    state.device.Publish(sim::OpenSimHandle(adapter, kReportWaitLimit));
    bench.ResumeTiming();

    command.OnUpdateFirmware();

    bench.PauseTiming();
    if (adapter->Checksum() != state.expectedChecksum) bench.SkipWithError("update failed");
    state.device.Publish(nullptr);
    adapter.reset();
    bench.ResumeTiming();
  }
  bench.counters["reports/s"] = benchmark::Counter(static_cast<double>(kReportsPerUpdate),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SignedUpdate)->Unit(benchmark::kMicrosecond);

void BM_SignedUpdateEngineOnly(benchmark::State& bench) {
  const std::vector<FirmwareImage> images{test::DemoSignedImage()};
  UpdateState state;
  SilentWindow window;
  UpdateCommand command(state, window, images);
  // One update through the simulated adapter gives the checksum to answer.
  auto adapter = std::make_shared<sim::SimAdapter>(sim::DefaultIdentity());
  state.device.Publish(sim::OpenSimHandle(adapter, kReportWaitLimit));
  command.OnUpdateFirmware();
  state.device.Publish(std::make_shared<InstantAdapter>(adapter->Checksum()));
  // An untimed run first: what is measured must be a successful update.
  command.OnUpdateFirmware();
  if (window.lastShown != "Update Success!") {
    bench.SkipWithError(("the update ended with " + window.lastShown).c_str());
    return;
  }
  for (auto _ : bench) command.OnUpdateFirmware();
  bench.counters["reports/s"] = benchmark::Counter(static_cast<double>(kReportsPerUpdate),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SignedUpdateEngineOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillon

BENCHMARK_MAIN();
