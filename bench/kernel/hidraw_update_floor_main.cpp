// quillon-hidraw-update-floor: what one update costs the kernel's stack
// alone. It writes the 593 reports of one update with the built-in image to
// the adapter's hidraw node and reads the answers of the query-device and
// the two query-checksum commands, each transfer bounded as the program's
// own are. Nothing else runs: no scanner, no discarding, no engine.
// Usage: quillon-hidraw-update-floor <hidraw node>
// Exit code: 0 done, 1 the node or a transfer failed, 2 bad usage.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>

#include "engine/adapter_protocol.h"
#include "engine/device_handle.h"
#include "platform/linux/bounded_io.h"
#include "sim/model/sim_adapter.h"
#include "tests/support/expected_update_trace.h"

using namespace quillon;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillon-hidraw-update-floor <hidraw node>\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  const auto trace = rig::ExpectedSignedUpdateTrace(BuiltInImages()[0], sim::DefaultIdentity());
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const Report& report = trace[i];
    if (!BoundedWrite(fd, report, kReportWaitLimit)) {
      std::fprintf(stderr, "quillon-hidraw-update-floor: report %zu was not taken\n", i + 1);
      return 1;
    }
    std::array<std::uint8_t, protocol::kReportSize - 1> answer;
    const bool answered =
        report[2] == protocol::kQueryDevice || report[2] == protocol::kQueryChecksum;
    if (answered && !BoundedRead(fd, answer, kReportWaitLimit)) {
      std::fprintf(stderr, "quillon-hidraw-update-floor: no answer to report %zu\n", i + 1);
      return 1;
    }
  }
  ::close(fd);
  return 0;
}
