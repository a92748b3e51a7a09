// The station's figure: the wall time of N adapters updated at once by
// quillon-cli station, divided by that of one adapter alone, for N = 1, 2,
// 4 and 8. Each adapter takes 1 ms for every report it gets, on the
// thread that writes it, as a full-speed USB device polled every frame
// does; the station runs as the program runs it, against the simulated HID
// system, with its output going to /dev/null. The work is the adapters':
// the ratio stays near 1 as long as the station holds no adapter up for
// another.
//
// Usage: station_bench [rounds]   (default 5; the median of the rounds)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/platform.h"
#include "cli/station/station_run.h"
#include "engine/firmware_image.h"
#include "sim/model/mode_switching_adapter.h"
#include "sim/model/sim_hid_system.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kReportsPerUpdate = 593;

class SimPlatform final : public cli::Platform {
 public:
  HidSystem& Hid() override { return hid; }
  std::vector<DeniedNode> DeniedNodes() const override { return {}; }
  std::string AccessAdvice() const override { return {}; }

  sim::SimHidSystem hid{sim::SleepMode::Real};
};

// Seconds for the station to update `count` paced adapters; negative when
// an update did not succeed whole.
double StationSeconds(int count) {
  SimPlatform platform;
  std::vector<std::shared_ptr<sim::SimAdapter>> adapters;
  for (int i = 0; i < count; ++i) {
    auto adapter = std::make_shared<sim::SimAdapter>(sim::DefaultIdentity());
    adapter->SetFaults({.delayPerReport = 1ms});
    platform.hid.AddAdapter(
        std::make_shared<sim::ModeSwitchingAdapter>(adapter, sim::AdapterMode::Update,
                                                    protocol::kNormalModeProductIds[0], 300ms),
        sim::SimHidSystem::kAtEnd, "1-" + std::to_string(i + 1));
    adapters.push_back(adapter);
  }
  cli::CliOptions options;
  options.command = cli::Command::kStation;
  options.count = count;
  std::FILE* nowhere = std::fopen("/dev/null", "w");
  const cli::Console console{.in = nullptr, .out = nowhere, .err = nowhere};

  const auto start = std::chrono::steady_clock::now();
  const cli::ExitStatus status = cli::RunStation(options, platform, console, BuiltInImages());
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::fclose(nowhere);

  const bool whole = std::ranges::all_of(adapters, [](const auto& adapter) {
    return adapter->Received().size() == kReportsPerUpdate;
  });
  return status == cli::ExitStatus::kSuccess && whole ? elapsed.count() : -1.0;
}

double Median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

}  // namespace
}  // namespace quillon

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  double alone = 0;
  std::printf("%9s %12s %12s %12s %8s\n", "adapters", "median s", "min s", "max s", "ratio");
  for (const int count : {1, 2, 4, 8}) {
    std::vector<double> seconds;
    for (int round = 0; round < rounds; ++round) {
      const double taken = quillon::StationSeconds(count);
      if (taken < 0) {
        std::fprintf(stderr, "station_bench: an update of %d adapters did not succeed\n", count);
        return 1;
      }
      seconds.push_back(taken);
    }
    const double median = quillon::Median(seconds);
    if (count == 1) alone = median;
    std::printf("%9d %12.3f %12.3f %12.3f %8.3f\n", count, median,
                *std::ranges::min_element(seconds), *std::ranges::max_element(seconds),
                median / alone);
  }
  return 0;
}
