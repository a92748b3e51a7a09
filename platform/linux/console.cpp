#include <signal.h>
#include <unistd.h>

#include "cli/console.h"

namespace quillon::cli {
namespace {

void (*g_onInterrupt)() = nullptr;

void OnSignal(int) { g_onInterrupt(); }

}  // namespace

Console StandardConsole() {
  Console console;
  console.inIsTerminal = isatty(STDIN_FILENO) == 1;
  console.outIsTerminal = isatty(STDOUT_FILENO) == 1;
  return console;
}

void InstallInterruptHandler(void (*onInterrupt)()) {
  g_onInterrupt = onInterrupt;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Reads from the terminal go on after the handler; waits with poll() see
  // EINTR and wait on.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace quillon::cli
