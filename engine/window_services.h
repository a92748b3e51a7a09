#pragma once
// What the update engine and the scanner need from the main window.

#include <string>

#include "engine/update_outcome.h"

namespace quillon {

enum class PromptStyle { Error, Information, Warning, Question, Plain };
enum class PromptAnswer { Ok, Yes, No };

class UpdateButton {
 public:
  // May be called from any thread; the change is made on the window's own
  // thread and the call returns once it has been made.
  virtual void SetUpdateButtonEnabled(bool enabled) = 0;

 protected:
  ~UpdateButton() = default;
};

// Lines for whoever diagnoses a failure in the field: one per failed device
// operation and one per outcome of the "Update Firmware" command. The user
// never sees them; a window without a debug channel ignores them.
class DiagnosticLog {
 public:
  virtual void WriteDiagnostic(const std::string& line) { (void)line; }

 protected:
  ~DiagnosticLog() = default;
};

class WindowServices : public UpdateButton, public DiagnosticLog {
 public:
  // A modal message box over the main window. Question style offers Yes
  // (the default button) and No; every other style offers OK.
  virtual PromptAnswer Prompt(const std::string& text, const std::string& caption,
                              PromptStyle style) = 0;
  virtual void ShowBusyCursor() = 0;
  virtual void ClearBusyCursor() = 0;

  // For a window that reports progress and outcomes as values (the window
  // program ignores both: its messages tell the user). One programming
  // report went out: the `sent`th of `total`, counted from begin-programming
  // to the last body write.
  virtual void ProgrammingReportSent(int sent, int total) {
    (void)sent;
    (void)total;
  }
  // The reset command went out: the adapter restarts now, and leaves the
  // update mode.
  virtual void ResetSent() {}
  // Once per run of the "Update Firmware" command, after its last message.
  virtual void UpdateEnded(const UpdateOutcome& outcome) { (void)outcome; }

 protected:
  ~WindowServices() = default;
};

}  // namespace quillon
