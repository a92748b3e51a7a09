// The main window as the update engine and the scanner see it.

#include "app/quillon_dlg.h"

#include <cstdio>

namespace {

// Only Question asks for a Yes/No answer. Plain and any unlisted value fall back to a bare OK box.
UINT MessageBoxType(quillon::PromptStyle style) {
  switch (style) {
    case quillon::PromptStyle::Error:
      return MB_ICONERROR | MB_OK;
    case quillon::PromptStyle::Information:
      return MB_ICONINFORMATION | MB_OK;
    case quillon::PromptStyle::Warning:
      return MB_ICONWARNING | MB_OK;
    case quillon::PromptStyle::Question:
      return MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON1;
    case quillon::PromptStyle::Plain:
      break;
  }
  return MB_OK;
}

}  // namespace

void CQuillonDlg::SetUpdateButtonEnabled(bool enabled) {
  // This blocks the calling thread until the window thread has handled the message. Called on the
  // window thread, it runs the handler directly.
  SendMessageA(Window(), kSetUpdateButtonMessage, enabled, 0);
}

quillon::PromptAnswer CQuillonDlg::Prompt(const std::string& text, const std::string& caption,
                                          quillon::PromptStyle style) {
  // A failed MessageBoxA returns 0, which falls to the default and reads as Ok.
  switch (MessageBoxA(Window(), text.c_str(), caption.c_str(), MessageBoxType(style))) {
    case IDYES:
      return quillon::PromptAnswer::Yes;
    case IDNO:
      return quillon::PromptAnswer::No;
    default:
      return quillon::PromptAnswer::Ok;
  }
}

void CQuillonDlg::ShowBusyCursor() { m_busyCursor.Show(); }

void CQuillonDlg::ClearBusyCursor() { m_busyCursor.Clear(); }

void CQuillonDlg::WriteDiagnostic(const std::string& line) {
  char debugLine[512];
  // Longer lines are cut to fit the 512-byte buffer, prefix and newline included.
  std::snprintf(debugLine, sizeof debugLine, "Quillon: %s\n", line.c_str());
  OutputDebugStringA(debugLine);
}
