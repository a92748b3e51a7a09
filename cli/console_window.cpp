#include "cli/console_window.h"

#include <cctype>
#include <cstdio>

namespace quillon::cli {
namespace {

bool IsYes(const char* line) {
  std::string answer;
  for (const char* c = line; *c; ++c)
    if (!std::isspace(static_cast<unsigned char>(*c)))
      answer += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  return answer == "y" || answer == "yes";
}

}  // namespace

ConsoleWindow::ConsoleWindow(const Console& console, const CliOptions& options,
                             ProgressDisplay* progress)
    : console_(console), options_(options), progress_(progress) {}

PromptAnswer ConsoleWindow::Prompt(const std::string& text, const std::string& caption,
                                   PromptStyle style) {
  if (progress_) progress_->Finish();
  PromptAnswer answer = PromptAnswer::Ok;
  if (style == PromptStyle::Question) {
    answer = Answer(caption + ": " + text, true);
  } else if (!options_.json) {
    std::fprintf(console_.out, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(console_.out);
  }
  std::lock_guard lock(mutex_);
  ShownMessage shown{caption, text, style, std::nullopt};
  if (style == PromptStyle::Question) shown.answer = answer;
  messages_.push_back(std::move(shown));
  return answer;
}

// The question's text ends in a line break of its own. With --json the
// output carries only results, so an interactive question goes to the error
// stream and an answered one is only in the result.
PromptAnswer ConsoleWindow::Answer(const std::string& question, bool downgrade) {
  std::FILE* asked = options_.json ? console_.err : console_.out;
  const auto tell = [&](const char* how) {
    if (options_.json) return;
    std::fprintf(asked, "%s%s\n", question.c_str(), how);
    std::fflush(asked);
  };
  if (options_.downgrade == DowngradeAnswer::kYes) {
    tell("yes (--yes)");
    return PromptAnswer::Yes;
  }
  if (downgrade && options_.downgrade == DowngradeAnswer::kNo) {
    tell("no (--no-downgrade)");
    return PromptAnswer::No;
  }
  if (!console_.inIsTerminal) {
    tell("no (no terminal to ask; --yes answers yes)");
    return PromptAnswer::No;
  }
  std::fprintf(asked, "%s[y/N] ", question.c_str());
  std::fflush(asked);
  char line[64];
  return std::fgets(line, sizeof line, console_.in) && IsYes(line) ? PromptAnswer::Yes
                                                                   : PromptAnswer::No;
}

PromptAnswer ConsoleWindow::Confirm(const std::string& question) { return Answer(question, false); }

void ConsoleWindow::SetUpdateButtonEnabled(bool enabled) {
  {
    std::lock_guard lock(mutex_);
    buttonEnabled_ = enabled;
    ++buttonSets_;
  }
  buttonSet_.notify_all();
}

void ConsoleWindow::WriteDiagnostic(const std::string& line) {
  if (options_.verbose) {
    std::fprintf(console_.err, "quillon-cli: %s\n", line.c_str());
    std::fflush(console_.err);
  }
  std::lock_guard lock(mutex_);
  diagnostics_.push_back(line);
}

void ConsoleWindow::ProgrammingReportSent(int sent, int total) {
  // --json prints the result alone.
  if (progress_ && !options_.json) progress_->Show(sent, total);
  // No lock for every report: the total is in place before the count that
  // a reader takes first.
  programmingTotal_.store(total, std::memory_order_relaxed);
  programmingSent_.store(sent, std::memory_order_release);
}

void ConsoleWindow::ResetSent() {
  if (onResetSent_) onResetSent_();
}

void ConsoleWindow::UpdateEnded(const UpdateOutcome& outcome) {
  std::lock_guard lock(mutex_);
  outcome_ = outcome;
}

std::optional<bool> ConsoleWindow::WaitForButtonSet(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  const unsigned seen = buttonSets_;
  if (!buttonSet_.wait_for(lock, limit, [&] { return buttonSets_ != seen; })) return std::nullopt;
  return buttonEnabled_;
}

std::vector<ShownMessage> ConsoleWindow::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<std::string> ConsoleWindow::Diagnostics() const {
  std::lock_guard lock(mutex_);
  return diagnostics_;
}

ProgrammingProgress ConsoleWindow::Progress() const {
  const int sent = programmingSent_.load(std::memory_order_acquire);
  return {sent, programmingTotal_.load(std::memory_order_relaxed)};
}

std::optional<UpdateOutcome> ConsoleWindow::Outcome() const {
  std::lock_guard lock(mutex_);
  return outcome_;
}

}  // namespace quillon::cli
