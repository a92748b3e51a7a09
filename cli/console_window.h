#pragma once
// The update engine's and the scanner's window, on a console: messages are
// printed with their caption in front, the downgrade question is asked on
// the terminal (or answered by the command line), and the "Update Firmware"
// button is a state the tool waits on. It keeps the engine's outcome and
// draws its progress.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/progress.h"
#include "engine/window_services.h"

namespace quillon::cli {

// How far programming came: the reports sent of the reports to send.
struct ProgrammingProgress {
  int sent = 0;
  int total = 0;
};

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
  // kept for the result. A progress bar being drawn (if any) gets its line
  // ended before a message.
  ConsoleWindow(const Console& console, const CliOptions& options,
                ProgressDisplay* progress = nullptr);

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

  const Console console_;
  const CliOptions options_;
  ProgressDisplay* const progress_;

  mutable std::mutex mutex_;
  std::condition_variable buttonSet_;
  unsigned buttonSets_ = 0;
  bool buttonEnabled_ = false;
  std::vector<ShownMessage> messages_;
  std::vector<std::string> diagnostics_;
  std::optional<UpdateOutcome> outcome_;
  std::function<void()> onResetSent_;
  // Kept apart from the lock, as ProgrammingReportSent sets them.
  std::atomic<int> programmingSent_{0};
  std::atomic<int> programmingTotal_{0};
};

}  // namespace quillon::cli
