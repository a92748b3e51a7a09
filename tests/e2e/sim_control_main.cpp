// quillon-sim-control: sends one request to the running simulated adapter's
// control pipe and prints the answer ("list", "save" or "quit").
//   quillon-sim-control <request> [seconds]
// With seconds, waits that long for the simulator to start answering.
// Exit code: 0 answered, 1 no simulator answered, 2 bad usage.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "tests/e2e/sim_control.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: quillon-sim-control list|save|quit [seconds]\n");
    return 2;
  }
  _setmode(_fileno(stdout), _O_BINARY);  // the list's newlines as they are
  const ULONGLONG deadline =
      GetTickCount64() + (argc == 3 ? std::strtoul(argv[2], nullptr, 10) * 1000ULL : 0);
  for (;;) {
    if (const auto answer = quillon::rig::AskSimulator(argv[1])) {
      std::fwrite(answer->data(), 1, answer->size(), stdout);
      return 0;
    }
    if (GetTickCount64() >= deadline) break;
    Sleep(50);
  }
  std::fprintf(stderr, "quillon-sim-control: no simulated adapter answered \"%s\"\n", argv[1]);
  return 1;
}
