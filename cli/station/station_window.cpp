#include "cli/station/station_window.h"

namespace quillon::cli {

PromptAnswer StationWindow::Prompt(const std::string& text, const std::string& caption,
                                   PromptStyle style) {
  PromptAnswer answer = PromptAnswer::Ok;
  std::string shown = caption + ": " + text;
  // The engine's only question is whether to downgrade.
  if (style == PromptStyle::Question) {
    answer = allowDowngrade_ ? PromptAnswer::Yes : PromptAnswer::No;
    shown += allowDowngrade_ ? " yes (--allow-downgrade)" : " no (--allow-downgrade does it)";
  }
  std::lock_guard lock(mutex_);
  lastMessage_ = std::move(shown);
  return answer;
}

void StationWindow::ProgrammingReportSent(int sent, int total) {
  // The total is in place before the count that a reader takes first.
  total_.store(total, std::memory_order_relaxed);
  sent_.store(sent, std::memory_order_release);
}

void StationWindow::UpdateEnded(const UpdateOutcome& outcome) {
  std::lock_guard lock(mutex_);
  outcome_ = outcome;
}

std::string StationWindow::LastMessage() const {
  std::lock_guard lock(mutex_);
  return lastMessage_;
}

std::optional<UpdateOutcome> StationWindow::Outcome() const {
  std::lock_guard lock(mutex_);
  return outcome_;
}

}  // namespace quillon::cli
