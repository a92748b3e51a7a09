#pragma once
// The About box, opened from the main window's system menu.

#include "app/window/modal_dialog.h"
#include "res/resource_ids.h"

class CAboutDlg : public quillon::window::ModalDialog {
 public:
  CAboutDlg() : ModalDialog(IDD_ABOUTBOX) {}
};
