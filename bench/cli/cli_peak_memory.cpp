// cli_peak_memory: the largest resident set of quillon-cli update, one whole
// signed update against an adapter that umockdev emulates, beside that of
// quillon-cli --version under the same preload library (what umockdev, glib
// and the C++ runtime take before the tool does anything).

#include <cstdio>

#include "tests/support/linux/cli_process.h"
#include "tests/support/linux/emulated_adapter.h"
#include "tests/support/linux/testbed.h"
#include "tests/support/linux/umockdev_preload.h"

int main(int, char** argv) {
  using namespace quillon::test;
  RunUnderUmockdev(argv);
  Testbed testbed;
  EmulatedAdapter adapter(testbed, {});
  const CliResult version = RunCli(QUILLON_CLI, {{"--version"}});
  const CliResult update = RunCli(QUILLON_CLI, {{"update"}}, &adapter);
  if (update.status != 0 || adapter.Adapter().Received().size() != 593) {
    std::fprintf(stderr, "cli_peak_memory: the update failed (status %d)\n%s", update.status,
                 update.err.c_str());
    return 1;
  }
  std::printf("quillon-cli --version  peak resident set %6ld KiB\n", version.peakKilobytes);
  std::printf("quillon-cli update     peak resident set %6ld KiB (%+ld KiB)\n",
              update.peakKilobytes, update.peakKilobytes - version.peakKilobytes);
  return 0;
}
