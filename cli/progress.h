#pragma once
// How far programming has come, in reports sent of all the programming
// reports: a bar redrawn in place on a terminal, a line now and then
// otherwise.

#include <cstdio>

namespace quillon::cli {

class ProgressDisplay {
 public:
  ProgressDisplay(std::FILE* out, bool bar) : out_(out), bar_(bar) {}

  // Called for every report sent; only a change of step reaches the
  // console, and the check for it stays inline: the update waits on it.
  void Show(int sent, int total) {
    if (total <= 0 || sent == lastSent_) return;
    lastSent_ = sent;
    // The first report, every step of the way, and the last.
    const int step = sent * (bar_ ? 100 : 10) / total;
    if (sent != 1 && sent != total && step == lastStep_) return;
    lastStep_ = step;
    Draw(sent, total);
  }
  // Ends the bar's line, so that what follows starts on a line of its own.
  void Finish();

 private:
  void Draw(int sent, int total);

  std::FILE* const out_;
  const bool bar_;
  bool drawn_ = false;
  int lastSent_ = 0;
  // The last step shown: a hundredth of the way for the bar, a tenth for
  // lines.
  int lastStep_ = -1;
};

}  // namespace quillon::cli
