// quillon-stack-update-floor: what one update costs the HID stack alone. It
// sends the 593 reports of one update with the built-in image to the
// simulated adapter on the virtual HID bus and reads the answers of the
// query-device and the two query-checksum commands, through one handle
// opened for overlapped I/O, each transfer with a bounded wait, as the
// program's own. Nothing else runs: no scanner, no window.
//   quillon-stack-update-floor [--paused]
// --paused: "ready" on standard output once the handle is open, then the
// reports once a line comes on standard input; "done" after the last, then
// the end at the next line. A caller measures the reports alone so.
// Exit code: 0 done, 1 no adapter or a transfer failed, 2 bad usage.

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "bench/hidstack/hid_interfaces.h"
#include "engine/adapter_protocol.h"
#include "engine/device_handle.h"
#include "platform/win32/bounded_io.h"
#include "sim/model/sim_adapter.h"
#include "tests/support/expected_update_trace.h"

using namespace quillon;

namespace {

// Says where it is and waits for the caller's line.
void Pause(const char* where) {
  std::printf("%s\n", where);
  std::fflush(stdout);
  char line[16];
  std::fgets(line, sizeof line, stdin);
}

}  // namespace

int main(int argc, char** argv) {
  const bool paused = argc == 2 && std::strcmp(argv[1], "--paused") == 0;
  if (argc > 1 && !paused) {
    std::fprintf(stderr, "usage: quillon-stack-update-floor [--paused]\n");
    return 2;
  }
  const auto path =
      stack::FindInterface(protocol::kUpdateModeVendorId, protocol::kUpdateModeProductId);
  if (!path) {
    std::fprintf(stderr, "quillon-stack-update-floor: no adapter in update mode\n");
    return 1;
  }
  UniqueFile file(CreateFileA(path->c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr));
  const UniqueEvent done = MakeTransferEvent();
  if (!file || !done) {
    std::fprintf(stderr, "quillon-stack-update-floor: cannot open %s\n", path->c_str());
    return 1;
  }
  const auto wait = static_cast<DWORD>(kReportWaitLimit.count());
  const auto trace = rig::ExpectedSignedUpdateTrace(BuiltInImages()[0], sim::DefaultIdentity());
  if (paused) Pause("ready");
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const Report& report = trace[i];
    if (!BoundedWrite(file.get(), done.get(), report, wait)) {
      std::fprintf(stderr, "quillon-stack-update-floor: report %zu was not taken\n", i + 1);
      return 1;
    }
    Report answer;
    const bool answered =
        report[2] == protocol::kQueryDevice || report[2] == protocol::kQueryChecksum;
    if (answered && !BoundedRead(file.get(), done.get(), answer, wait)) {
      std::fprintf(stderr, "quillon-stack-update-floor: no answer to report %zu\n", i + 1);
      return 1;
    }
  }
  if (paused) Pause("done");
  return 0;
}
