#pragma once
// A dialog made from a template resource and run modally. Messages reach the
// subclass through OnMessage; the OK and Cancel commands (Enter, Esc, and the
// close box through the dialog manager) end it.

#include <windows.h>

namespace quillon::window {

class DataExchange;

class ModalDialog {
 public:
  ModalDialog(const ModalDialog&) = delete;
  ModalDialog& operator=(const ModalDialog&) = delete;

  // Creates the window centred over the owner (or the screen), runs it until
  // it ends and destroys it. Returns the value it ended with, -1 when the
  // window could not be made.
  INT_PTR DoModal(HWND owner = nullptr);

 protected:
  explicit ModalDialog(int templateId) : templateId_(templateId) {}
  ~ModalDialog() = default;

  HWND Window() const { return window_; }

  // Binds the controls through DoDataExchange and returns TRUE, so that the
  // dialog manager sets the default focus. Overrides call it first.
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(DataExchange&) {}
  // The subclass's message map: true when it handled the message, with the
  // message's result in `result`; false leaves it to the default handling.
  virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // Runs once when the dialog is about to end, with the window and its
  // controls still in place.
  virtual void OnEnding() {}

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
  void End(INT_PTR result);
  void CenterOverOwner();

  int templateId_;
  HWND window_ = nullptr;
  bool ending_ = false;
};

}  // namespace quillon::window
