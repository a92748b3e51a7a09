#pragma once
// The main window as the update command sees it: records every message box,
// cursor change and diagnostic line into the press record, and answers the downgrade
// question from the fuzz input (a byte with bit 0 set answers No).

#include "engine/window_services.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/update/hostile_adapter.h"
#include "fuzz/update/press_record.h"

namespace quillon::fuzz {

class ScriptedWindow final : public WindowServices {
 public:
  ScriptedWindow(FuzzInput& input, const HostileAdapter& adapter, PressRecord& record)
      : input_(input), adapter_(adapter), record_(record) {}

  PromptAnswer Prompt(const std::string& text, const std::string& caption,
                      PromptStyle style) override {
    PromptAnswer answer = PromptAnswer::Ok;
    if (style == PromptStyle::Question)
      answer = input_.Byte() & 1 ? PromptAnswer::No : PromptAnswer::Yes;
    record_.prompts.push_back({text, caption, style, adapter_.Events().size(), answer});
    return answer;
  }
  void ShowBusyCursor() override { record_.cursor.push_back(true); }
  void ClearBusyCursor() override { record_.cursor.push_back(false); }
  void SetUpdateButtonEnabled(bool) override {}
  void WriteDiagnostic(const std::string& line) override { record_.diagnostics.push_back(line); }
  void UpdateEnded(const UpdateOutcome& outcome) override { record_.ended.push_back(outcome); }

 private:
  FuzzInput& input_;
  const HostileAdapter& adapter_;
  PressRecord& record_;
};

}  // namespace quillon::fuzz
