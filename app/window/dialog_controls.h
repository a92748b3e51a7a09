#pragma once
// Controls of a dialog bound to members of the dialog's class.

#include <windows.h>

namespace quillon::window {

// A static control of a dialog, once bound.
class StaticControl {
 public:
  HWND Handle() const { return handle_; }

 private:
  friend class DataExchange;
  HWND handle_ = nullptr;
};

// Binds a dialog's controls to their members when the dialog initialises.
class DataExchange {
 public:
  explicit DataExchange(HWND dialog) : dialog_(dialog) {}

  void Bind(int controlId, StaticControl& control) {
    control.handle_ = GetDlgItem(dialog_, controlId);
  }

 private:
  HWND dialog_;
};

}  // namespace quillon::window
