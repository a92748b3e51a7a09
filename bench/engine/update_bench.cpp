// One whole "Update Firmware" command against the simulated adapter with no
// delay: how many reports per second the engine moves, and the engine time
// of one update (the simulated adapter's own work included).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/byte_order.h"
#include "engine/update_command.h"
#include "sim/sim_adapter.h"
#include "tests/support/test_images.h"

namespace quillon {
namespace {

// Answers every question with yes and keeps only the last text shown.
class SilentWindow final : public WindowServices {
 public:
  PromptAnswer Prompt(const std::string& text, const std::string&, PromptStyle) override {
    lastShown = text;
    return PromptAnswer::Yes;
  }
  void ShowBusyCursor() override {}
  void ClearBusyCursor() override {}
  void SetUpdateButtonEnabled(bool) override {}

  std::string lastShown;
};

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
  bench.counters["reports/s"] = benchmark::Counter(
      static_cast<double>(kReportsPerUpdate), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SignedUpdate)->Unit(benchmark::kMicrosecond);

// A handle that takes every report at once and answers queries with a fixed
// identity and checksum: the engine's own share of an update.
class InstantHandle final : public DeviceHandle {
 public:
  explicit InstantHandle(std::uint32_t checksum) : checksum_(checksum) {}
  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) override {
    lastCommand_ = report[2];
    return true;
  }
  bool ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) override {
    if (lastCommand_ == protocol::kQueryDevice) {
      const DeviceIdentity id = sim::DefaultIdentity();
      std::copy(id.bytes.begin(), id.bytes.end(), report.begin() + 1);
    } else {
      StoreBigEndian32(report.subspan<1, 4>(), checksum_);
    }
    return true;
  }

 private:
  std::uint32_t checksum_;
  std::uint8_t lastCommand_ = 0;
};

void BM_SignedUpdateEngineOnly(benchmark::State& bench) {
  const std::vector<FirmwareImage> images{test::DemoSignedImage()};
  UpdateState state;
  SilentWindow window;
  UpdateCommand command(state, window, images);
  // One update through the simulated adapter gives the checksum to answer.
  auto adapter = std::make_shared<sim::SimAdapter>(sim::DefaultIdentity());
  state.device.Publish(sim::OpenSimHandle(adapter, kReportWaitLimit));
  command.OnUpdateFirmware();
  state.device.Publish(std::make_shared<InstantHandle>(adapter->Checksum()));
  // An untimed run first: what is measured must be a successful update.
  command.OnUpdateFirmware();
  if (window.lastShown != "Update Success!") {
    bench.SkipWithError(("the update ended with " + window.lastShown).c_str());
    return;
  }
  for (auto _ : bench) command.OnUpdateFirmware();
  bench.counters["reports/s"] = benchmark::Counter(
      static_cast<double>(kReportsPerUpdate), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SignedUpdateEngineOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillon

BENCHMARK_MAIN();
