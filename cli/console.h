#pragma once
// The tool's console: its three streams, whether they are terminals, and
// Ctrl-C. Each system's part is in platform/<system>/console.cpp.

#include <cstdio>

namespace quillon::cli {

struct Console {
  std::FILE* in = stdin;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  bool inIsTerminal = false;
  bool outIsTerminal = false;
};

// The process's own streams.
Console StandardConsole();

// Ctrl-C (and a request to terminate) calls `onInterrupt` instead of ending
// the program. It may run in a signal handler, on any thread: it must do
// only what is safe there.
void InstallInterruptHandler(void (*onInterrupt)());

}  // namespace quillon::cli
