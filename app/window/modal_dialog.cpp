#include "app/window/modal_dialog.h"

#include <algorithm>

#include "app/window/dialog_controls.h"

namespace quillon::window {

INT_PTR ModalDialog::DoModal(HWND owner) {
  ending_ = false;
  const INT_PTR result =
      DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId_), owner,
                      &ModalDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  window_ = nullptr;
  return result;
}

BOOL ModalDialog::OnInitDialog() {
  DataExchange exchange(window_);
  DoDataExchange(exchange);
  return TRUE;
}

bool ModalDialog::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

INT_PTR CALLBACK ModalDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<ModalDialog*>(lParam);
    SetWindowLongPtrA(window, DWLP_USER, lParam);
    dialog->window_ = window;
    const BOOL setDefaultFocus = dialog->OnInitDialog();
    dialog->CenterOverOwner();
    return setDefaultFocus;
  }
  // Null for the few messages the dialog manager sends before WM_INITDIALOG.
  auto* dialog = reinterpret_cast<ModalDialog*>(GetWindowLongPtrA(window, DWLP_USER));
  return dialog ? dialog->Dispatch(message, wParam, lParam) : FALSE;
}

INT_PTR ModalDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (OnMessage(message, wParam, lParam, result)) {
    // WM_QUERYDRAGICON takes its result as the procedure's return value;
    // every other message through DWLP_MSGRESULT.
    if (message == WM_QUERYDRAGICON) {
      return result;
    }
    SetWindowLongPtrA(window_, DWLP_MSGRESULT, result);
    return TRUE;
  }
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED &&
      (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    End(LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

void ModalDialog::End(INT_PTR result) {
  // OnEnding may handle messages while it runs; a second Esc or close
  // arriving then must not end the dialog a second time.
  if (ending_) {
    return;
  }
  ending_ = true;
  OnEnding();
  EndDialog(window_, result);
}

void ModalDialog::CenterOverOwner() {
  RECT area;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  RECT around = area;
  if (HWND owner = GetWindow(window_, GW_OWNER)) {
    GetWindowRect(owner, &around);
  }
  RECT own;
  GetWindowRect(window_, &own);
  const LONG width = own.right - own.left;
  const LONG height = own.bottom - own.top;
  LONG left = around.left + (around.right - around.left - width) / 2;
  LONG top = around.top + (around.bottom - around.top - height) / 2;
  // Keep the whole window on the work area when the owner sits near its edge.
  left = std::max(area.left, std::min(left, area.right - width));
  top = std::max(area.top, std::min(top, area.bottom - height));
  SetWindowPos(window_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace quillon::window
