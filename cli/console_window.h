#pragma once
// The update engine's and the scanner's window, on a console: messages are
// printed with their caption in front, the downgrade question is asked on
// the terminal (or answered by the command line), and the "Update Firmware"
// button is a state the tool waits on. It keeps the engine's outcome and
// its progress. Given a display, it writes through it and so never waits
// on the console, but to ask a question.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/console_display.h"
#include "cli/progress.h"
#include "engine/window_services.h"

namespace quillon::cli {

struct ShownMessage {
  std::string caption;
  std::string text;
  PromptStyle style;
  // The answer a question got.
  std::optional<PromptAnswer> answer;
};

class ConsoleWindow final : public WindowServices {
 public:
  // Messages go to the console unless `json` is set, when they are only
  // kept for the result. With a display, they go through it, and it shows
  // the progress (not with `json`); without one they are written at once.
  ConsoleWindow(const Console& console, const CliOptions& options,
                ConsoleDisplay* display = nullptr);
  ConsoleWindow(const ConsoleWindow&) = delete;
  ConsoleWindow& operator=(const ConsoleWindow&) = delete;
  ~ConsoleWindow();

  PromptAnswer Prompt(const std::string& text, const std::string& caption,
                      PromptStyle style) override;
  void ShowBusyCursor() override {}
  void ClearBusyCursor() override {}
  void SetUpdateButtonEnabled(bool enabled) override;
  void WriteDiagnostic(const std::string& line) override;
  void ProgrammingReportSent(int sent, int total) override;
  void ResetSent() override;
  void UpdateEnded(const UpdateOutcome& outcome) override;

  // What to do, on the engine's thread, once the engine has sent its reset
  // command; set before the engine runs.
  void OnResetSent(std::function<void()> then) { onResetSent_ = std::move(then); }

  // Waits until the next time the button is set (by the scanner at the end
  // of a cycle) or `limit` has passed; the state it was set to, or nothing.
  std::optional<bool> WaitForButtonSet(std::chrono::milliseconds limit);

  // A question of the tool's own, not the engine's: answered by --yes, or
  // on the terminal, or no. It is not one of the messages.
  PromptAnswer Confirm(const std::string& question);

  std::vector<ShownMessage> Messages() const;
  std::vector<std::string> Diagnostics() const;
  ProgrammingProgress Progress() const;
  // Nothing until an update has ended.
  std::optional<UpdateOutcome> Outcome() const;

 private:
  // --no-downgrade answers the downgrade question only.
  PromptAnswer Answer(const std::string& question, bool downgrade);
  void Print(std::FILE* stream, std::string text);

  const Console console_;
  const CliOptions options_;
  ConsoleDisplay* const display_;
  ProgressCounter progress_;

  mutable std::mutex mutex_;
  std::condition_variable buttonSet_;
  unsigned buttonSets_ = 0;
  bool buttonEnabled_ = false;
  std::vector<ShownMessage> messages_;
  std::vector<std::string> diagnostics_;
  std::optional<UpdateOutcome> outcome_;
  std::function<void()> onResetSent_;
};

}  // namespace quillon::cli
