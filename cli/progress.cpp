/*
 * Turns the sent/total counts into console text. Next works out which step the count is in, out of
 * 100 for the bar or 10 for lines. It writes only when that step changes, and it shows the first
 * count of the step rather than the count itself. Bar redraws the whole line after a carriage
 * return and marks it open, and EndLine closes it with a newline.
 */
#include "cli/progress.h"

#include <algorithm>
#include <cstdio>

namespace quillon::cli {
namespace {

constexpr int kBarWidth = 40;
constexpr int kBarSteps = 100;
constexpr int kLineSteps = 10;

}  // namespace

std::string ProgressText::Next(ProgrammingProgress now) {
  const int total = now.total;
  const int sent = std::min(now.sent, total);
  if (sent <= 0) return {};
  if (sent < lastSent_) lastStep_ = -1;
  lastSent_ = sent;
  const int steps = bar_ ? kBarSteps : kLineSteps;
  // Example with lines: 37 of 120 gives step 370/120 = 3, and begins(3) = (360+9)/10 = 36, so the
  // line reads 36/120.
  const int step = sent * steps / total;
  if (step == lastStep_) return {};
  // The first count of step `k`.
  const auto begins = [&](int k) { return std::max(1, (k * total + steps - 1) / steps); };
  std::string text;
  if (bar_) {
    text = Bar(begins(step), total);
  } else {
    for (int k = lastStep_ + 1; k <= step; ++k)
      text += "Programming: " + std::to_string(begins(k)) + "/" + std::to_string(total) +
              " reports sent\n";
  }
  lastStep_ = step;
  return text;
}

std::string ProgressText::Bar(int sent, int total) {
  const int filled = sent * kBarWidth / total;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  char line[100];
  std::snprintf(line, sizeof line, "\rProgramming [%s] %3d/%d reports", bar.c_str(), sent, total);
  lineOpen_ = true;
  return line;
}

std::string ProgressText::EndLine() {
  if (!lineOpen_) return {};
  lineOpen_ = false;
  return "\n";
}

}  // namespace quillon::cli
