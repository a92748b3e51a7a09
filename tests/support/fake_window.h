#pragma once
// A window that records what the user would see and answers questions from
// a script, and keeps the outcomes and progress the engine tells it.

#include <deque>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/window_services.h"
#include "tests/support/shown_prompt.h"

namespace quillon::test {

class FakeWindow final : public WindowServices {
 public:
  PromptAnswer Prompt(const std::string& text, const std::string& caption,
                      PromptStyle style) override {
    if (atPrompt) atPrompt();
    shown.push_back({text, caption, style});
    events.push_back("prompt");
    if (style != PromptStyle::Question) return PromptAnswer::Ok;
    if (answers.empty()) return PromptAnswer::Yes;
    const PromptAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowBusyCursor() override { events.push_back("busy"); }
  void ClearBusyCursor() override { events.push_back("clear"); }
  void SetUpdateButtonEnabled(bool enabled) override {
    button = enabled ? 1 : 0;
    events.push_back(enabled ? "enable" : "disable");
  }
  void WriteDiagnostic(const std::string& line) override { diagnostics.push_back(line); }
  void ProgrammingReportSent(int sent, int total) override {
    if (atReport) atReport();
    progress.push_back({sent, total});
  }
  void ResetSent() override { ++resetsSent; }
  void UpdateEnded(const UpdateOutcome& outcome) override {
    outcomes.push_back(outcome);
    shownAtEnd = shown.size();
  }

  std::vector<Shown> shown;
  std::vector<std::string> diagnostics;
  // Each programming report as the engine told it: {sent, total}.
  std::vector<std::pair<int, int>> progress;
  std::vector<UpdateOutcome> outcomes;
  std::size_t shownAtEnd = 0;        // messages shown when the last run ended
  int resetsSent = 0;                // reset commands the engine said went out
  std::deque<PromptAnswer> answers;  // for questions; Yes when empty
  std::vector<std::string> events;
  int button = -1;  // -1: never set
  // Called as each message shows and as each programming report goes out.
  std::function<void()> atPrompt;
  std::function<void()> atReport;
};

}  // namespace quillon::test
