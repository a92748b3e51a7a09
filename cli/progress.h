#pragma once
// How far programming has come, in reports sent of all the programming
// reports: a bar redrawn in place on a terminal, a line now and then
// otherwise.

#include <cstdio>

namespace quillon::cli {

class ProgressDisplay {
 public:
  ProgressDisplay(std::FILE* out, bool bar) : out_(out), bar_(bar) {}

  void Show(int sent, int total);
  // Ends the bar's line, so that what follows starts on a line of its own.
  void Finish();

 private:
  std::FILE* const out_;
  const bool bar_;
  bool drawn_ = false;
  int lastSent_ = 0;
  // The last step shown: a hundredth of the way for the bar, a tenth for
  // lines.
  int lastStep_ = -1;
};

}  // namespace quillon::cli
