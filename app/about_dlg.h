#pragma once
// The About box, opened from the main window's system menu.

#include "resource_ids.h"
#include "window/modal_dialog.h"

class CAboutDlg : public quillon::window::ModalDialog {
 public:
  CAboutDlg() : ModalDialog(IDD_ABOUTBOX) {}
};
