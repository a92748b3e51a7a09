// quillon-pipe-floor: what one update costs the transport alone. It sends
// the 593 reports of one update with the built-in image straight to the
// running simulated adapter's update-mode pipe, reading the answers of the
// query-device and the two query-checksum commands, each transfer
// overlapped with a bounded wait as the program's own, and prints its wall
// time in microseconds.
// Exit code: 0 done, 1 a transfer failed.

#include <windows.h>

#include <chrono>
#include <cstdio>

#include "engine/adapter_protocol.h"
#include "sim/model/sim_adapter.h"
#include "sim/service/sim_pipe_protocol.h"
#include "tests/e2e/pipe_messages.h"
#include "tests/support/expected_update_trace.h"

int main() {
  using namespace quillon;
  const auto trace = rig::ExpectedSignedUpdateTrace(BuiltInImages()[0], sim::DefaultIdentity());
  const auto wait = static_cast<DWORD>(kReportWaitLimit.count());

  const auto start = std::chrono::steady_clock::now();
  UniqueFile pipe = rig::OpenMessagePipe(sim::pipe::kUpdateModePath);
  if (!pipe) {
    std::fprintf(stderr, "quillon-pipe-floor: cannot open %s\n", sim::pipe::kUpdateModePath);
    return 1;
  }
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const Report& report = trace[i];
    if (!rig::WriteMessage(pipe.get(), report, wait)) {
      std::fprintf(stderr, "quillon-pipe-floor: report %zu was not taken\n", i + 1);
      return 1;
    }
    Report answer;
    const bool answered =
        report[2] == protocol::kQueryDevice || report[2] == protocol::kQueryChecksum;
    if (answered && rig::ReadMessage(pipe.get(), answer, wait) != answer.size()) {
      std::fprintf(stderr, "quillon-pipe-floor: no answer to report %zu\n", i + 1);
      return 1;
    }
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%lld\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()));
  return 0;
}
