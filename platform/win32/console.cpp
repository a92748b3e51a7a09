#include <windows.h>
#include <io.h>

#include "cli/console.h"

namespace quillon::cli {
namespace {

void (*g_onInterrupt)() = nullptr;

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  g_onInterrupt();
  return TRUE;
}

}  // namespace

Console StandardConsole() {
  Console console;
  console.inIsTerminal = _isatty(_fileno(stdin)) != 0;
  console.outIsTerminal = _isatty(_fileno(stdout)) != 0;
  return console;
}

void InstallInterruptHandler(void (*onInterrupt)()) {
  g_onInterrupt = onInterrupt;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace quillon::cli
