#pragma once
// How far programming has come, in reports sent of all the programming
// reports: the count as the update's thread leaves it, and the text that
// shows it, a bar redrawn in place on a terminal or a line now and then
// otherwise.

#include <atomic>
#include <string>

namespace quillon::cli {

// How far programming came: the reports sent of the reports to send.
struct ProgrammingProgress {
  int sent = 0;
  int total = 0;
};

// Set by the update's thread, read by any other. Setting it never waits.
class ProgressCounter {
 public:
  void Set(int sent, int total) {
    // The total is in place before the count that a reader takes first.
    total_.store(total, std::memory_order_relaxed);
    sent_.store(sent, std::memory_order_release);
  }
  ProgrammingProgress Get() const {
    const int sent = sent_.load(std::memory_order_acquire);
    return {sent, total_.load(std::memory_order_relaxed)};
  }

 private:
  std::atomic<int> sent_{0};
  std::atomic<int> total_{0};
};

// What to write to bring the console from what it shows to the progress
// now. Only the count where a step began is shown: the first report, each
// hundredth of the way for the bar (a tenth for lines), and the last; steps
// passed while nothing was written are skipped by the bar and caught up by
// the lines, so the text depends only on the counts it is given.
class ProgressText {
 public:
  explicit ProgressText(bool bar) : bar_(bar) {}

  // Empty when the console shows this already. A count lower than the last
  // one begins another update's progress.
  std::string Next(ProgrammingProgress now);
  // Ends the bar's line, so that what follows starts on a line of its own.
  std::string EndLine();

 private:
  std::string Bar(int sent, int total);

  const bool bar_;
  bool lineOpen_ = false;
  int lastSent_ = 0;
  // The last step shown; -1 before the first.
  int lastStep_ = -1;
};

}  // namespace quillon::cli
