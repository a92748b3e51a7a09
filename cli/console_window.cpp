#include "cli/console_window.h"

#include <cctype>
#include <cstdio>
#include <utility>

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
                             ConsoleDisplay* display)
    : console_(console), options_(options), display_(display) {
  // --json prints the result alone.
  if (display_ && !options_.json) display_->Follow(&progress_);
}

ConsoleWindow::~ConsoleWindow() {
  if (display_ && !options_.json) display_->Follow(nullptr);
}

void ConsoleWindow::Print(std::FILE* stream, std::string text) {
  if (display_) {
    display_->Write(stream, std::move(text));
    return;
  }
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

PromptAnswer ConsoleWindow::Prompt(const std::string& text, const std::string& caption,
                                   PromptStyle style) {
  PromptAnswer answer = PromptAnswer::Ok;
  if (style == PromptStyle::Question)
    answer = Answer(caption + ": " + text, true);
  else if (!options_.json)
    Print(console_.out, caption + ": " + text + "\n");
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
    if (!options_.json) Print(asked, question + how + "\n");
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
  // The answer is waited for anyway: asked once all before it is shown.
  if (display_) display_->CatchUp();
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
  if (options_.verbose) Print(console_.err, "quillon-cli: " + line + "\n");
  std::lock_guard lock(mutex_);
  diagnostics_.push_back(line);
}

// Called for every report on the thread that talks to the adapter: it only
// leaves the count where the display finds it.
void ConsoleWindow::ProgrammingReportSent(int sent, int total) { progress_.Set(sent, total); }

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

ProgrammingProgress ConsoleWindow::Progress() const { return progress_.Get(); }

std::optional<UpdateOutcome> ConsoleWindow::Outcome() const {
  std::lock_guard lock(mutex_);
  return outcome_;
}

}  // namespace quillon::cli
