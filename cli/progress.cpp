#include "cli/progress.h"

#include <string>

namespace quillon::cli {
namespace {

constexpr int kBarWidth = 40;

}  // namespace

void ProgressDisplay::Draw(int sent, int total) {
  if (bar_) {
    const int filled = sent * kBarWidth / total;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    std::fprintf(out_, "\rProgramming [%s] %3d/%d reports", bar.c_str(), sent, total);
    drawn_ = true;
  } else {
    std::fprintf(out_, "Programming: %d/%d reports sent\n", sent, total);
  }
  std::fflush(out_);
}

void ProgressDisplay::Finish() {
  if (drawn_) {
    std::fputc('\n', out_);
    std::fflush(out_);
  }
  drawn_ = false;
  lastSent_ = 0;
  lastStep_ = -1;
}

}  // namespace quillon::cli
