#pragma once
// What quillon-cli writes to its console while an update runs, written by a
// thread of its own, so that the update never waits on the console: a
// terminal stopped by Ctrl-S, a Windows console in which the user selects
// text (it stops every program that writes to it), a slow console. Whoever
// hands it text or moves the progress it follows goes on at once; it draws
// what it can, and catches up once the console takes output again.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/console.h"
#include "cli/progress.h"

namespace quillon::cli {

class ConsoleDisplay {
 public:
  // Progress is a bar when the output is a terminal, lines otherwise.
  explicit ConsoleDisplay(const Console& console);
  ConsoleDisplay(const ConsoleDisplay&) = delete;
  ConsoleDisplay& operator=(const ConsoleDisplay&) = delete;
  // Writes what is left, then ends the thread.
  ~ConsoleDisplay();

  // The progress line follows `line` from now on (nothing: none is drawn).
  // `line` must outlive the following.
  void Follow(const ProgressCounter* line);
  // Written after the progress as it stands now; text for the output
  // stream ends the bar's line first.
  void Write(std::FILE* stream, std::string text);
  // Returns once everything handed over so far is written, the progress is
  // shown as it stands and the bar's line is ended. It waits on the console.
  void CatchUp();

 private:
  struct Text {
    std::FILE* stream;
    std::string text;
  };

  void Run();
  // How long drawing the progress took.
  std::chrono::steady_clock::duration Show(ProgrammingProgress progress, bool following,
                                           const std::vector<Text>& texts, bool endLine);

  const Console console_;
  ProgressText progressText_;  // the display's thread alone uses it

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable caughtUp_;
  const ProgressCounter* followed_ = nullptr;
  std::vector<Text> queued_;
  unsigned catchUpsAsked_ = 0;
  unsigned catchUpsDone_ = 0;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once the rest is in place
};

}  // namespace quillon::cli
