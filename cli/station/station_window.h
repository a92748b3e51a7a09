#pragma once
// The engine's window for one adapter of a station: nothing is asked (a
// downgrade is done only with --allow-downgrade), nothing is written to the
// console from the adapter's thread; it keeps the last message, the
// outcome and how far programming came.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "engine/window_services.h"

namespace quillon::cli {

class StationWindow final : public WindowServices {
 public:
  // `diagnostic` gets each diagnostic line, on the adapter's thread.
  StationWindow(bool allowDowngrade, std::function<void(const std::string&)> diagnostic)
      : allowDowngrade_(allowDowngrade), diagnostic_(std::move(diagnostic)) {}

  PromptAnswer Prompt(const std::string& text, const std::string& caption,
                      PromptStyle style) override;
  void ShowBusyCursor() override {}
  void ClearBusyCursor() override {}
  void SetUpdateButtonEnabled(bool) override {}
  void WriteDiagnostic(const std::string& line) override { diagnostic_(line); }
  void ProgrammingReportSent(int sent, int total) override;
  void UpdateEnded(const UpdateOutcome& outcome) override;

  // "caption: text" of the last message, with the answer a question got.
  std::string LastMessage() const;
  std::optional<UpdateOutcome> Outcome() const;
  // Reports sent of the reports to send; safe from any thread.
  int Sent() const { return sent_.load(std::memory_order_acquire); }
  int Total() const { return total_.load(std::memory_order_relaxed); }

 private:
  const bool allowDowngrade_;
  const std::function<void(const std::string&)> diagnostic_;
  mutable std::mutex mutex_;
  std::string lastMessage_;
  std::optional<UpdateOutcome> outcome_;
  std::atomic<int> sent_{0};
  std::atomic<int> total_{0};
};

}  // namespace quillon::cli
