// One whole update through quillon-cli's own path, against an adapter that
// answers at once, beside the engine alone: what the tool adds to the
// engine's time (the watched device, the progress output and the messages).
// Output goes to /dev/null, so the terminal itself is not timed.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/instant_adapter.h"
#include "cli/console_window.h"
#include "cli/observed_hid_system.h"
#include "cli/progress.h"
#include "cli/update_run.h"
#include "engine/update_command.h"
#include "sim/model/sim_adapter.h"
#include "tests/support/test_images.h"

namespace quillon {
namespace {

using bench::InstantAdapter;
using bench::SilentWindow;

constexpr int kReportsPerUpdate = 593;

// The checksum the demo image leaves in the simulated adapter.
std::uint32_t ChecksumAfterUpdate(ImageTable images) {
  UpdateState state;
  SilentWindow window;
  auto adapter = std::make_shared<sim::SimAdapter>(sim::DefaultIdentity());
  state.device.Publish(sim::OpenSimHandle(adapter, kReportWaitLimit));
  UpdateCommand(state, window, images).OnUpdateFirmware();
  return adapter->Checksum();
}

// A HID system with the instant adapter as its one interface.
class InstantHidSystem final : public HidSystem {
 public:
  explicit InstantHidSystem(std::uint32_t checksum) : checksum_(checksum) {}
  std::unique_ptr<HidDevice> OpenInterface(unsigned index) override {
    return index == 0 ? std::make_unique<InstantAdapter>(checksum_) : nullptr;
  }
  void Sleep(std::chrono::milliseconds) override {}

 private:
  std::uint32_t checksum_;
};

void BM_EngineAlone(benchmark::State& bench) {
  const std::vector<FirmwareImage> images{test::DemoSignedImage()};
  UpdateState state;
  SilentWindow window;
  state.device.Publish(std::make_shared<InstantAdapter>(ChecksumAfterUpdate(images)));
  UpdateCommand command(state, window, images);
  for (auto _ : bench) command.OnUpdateFirmware();
  if (window.lastShown != "Update Success!") bench.SkipWithError(window.lastShown.c_str());
  bench.counters["reports/s"] = benchmark::Counter(static_cast<double>(kReportsPerUpdate),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EngineAlone)->Unit(benchmark::kMicrosecond);

// bench.range(0): 1 draws the progress bar of a terminal, 0 prints lines.
void BM_CliUpdate(benchmark::State& bench) {
  const std::vector<FirmwareImage> images{test::DemoSignedImage()};
  std::FILE* nowhere = std::fopen("/dev/null", "w");
  cli::Console console;
  console.out = console.err = nowhere;
  console.outIsTerminal = bench.range(0) == 1;
  const cli::CliOptions options;

  UpdateState state;
  cli::ProgressDisplay progress(console.out, console.outIsTerminal);
  cli::ConsoleWindow window(console, options, &progress);
  cli::ResetWatcher watcher([] {});
  InstantHidSystem instant(ChecksumAfterUpdate(images));
  cli::ObservedHidSystem hid(instant, watcher);
  // What the scanner would publish: the watched device.
  state.device.Publish(hid.OpenInterface(0));
  UpdateCommand command(state, window, images);
  for (auto _ : bench) {
    command.OnUpdateFirmware();
    progress.Finish();
  }
  if (window.Progress().sent != 589) bench.SkipWithError("the update did not program");
  bench.counters["reports/s"] = benchmark::Counter(static_cast<double>(kReportsPerUpdate),
                                                   benchmark::Counter::kIsIterationInvariantRate);
  std::fclose(nowhere);
}
BENCHMARK(BM_CliUpdate)->Arg(1)->Arg(0)->ArgName("terminal")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillon

BENCHMARK_MAIN();
