// quillon-sim-control: sends one request to the running simulated adapter's
// control pipe and prints the answer (the requests: see sim_pipe_protocol.h).
//   quillon-sim-control [--port N] <request> [seconds to wait for the answer, default 60]
// --port: the stack adapter on that port of the virtual HID bus (default 1).
// Exit code: 0 answered, 1 no simulator answered, 2 bad usage.

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tests/e2e/sim_control.h"

int main(int argc, char** argv) {
  int port = 1;
  if (argc > 2 && std::string_view(argv[1]) == "--port") {
    port = std::atoi(argv[2]);
    argv += 2;
    argc -= 2;
  }
  if ((argc != 2 && argc != 3) || port < 1 || port > 9) {
    std::fprintf(
        stderr,
        "usage: quillon-sim-control [--port N] list|connections|unplug|plug-in|save|quit\n");
    return 2;
  }
  _setmode(_fileno(stdout), _O_BINARY);  // the list's newlines as they are
  const DWORD waitMs =
      argc == 3 ? std::strtoul(argv[2], nullptr, 10) * 1000 : quillon::rig::kRequestWaitMs;
  const auto answer = quillon::rig::AskSimulator(argv[1], waitMs, port);
  if (!answer) {
    std::fprintf(stderr, "quillon-sim-control: no simulated adapter answered \"%s\"\n", argv[1]);
    return 1;
  }
  std::fwrite(answer->data(), 1, answer->size(), stdout);
  return 0;
}
