#pragma once
// The main window: the "Update Firmware" button and its notes. It owns the
// update state, runs the device scanner on a thread of its own, and serves
// the update engine and the scanner as their window.
//
// The window program keeps the names its design gives it in the MFC style
// (CQuillonDlg, OnInitDialog, DoDataExchange, m_ members), unlike the
// portable code: they are the names the program is described and
// diagnosed by.

#include "app/window/busy_cursor.h"
#include "app/window/dialog_controls.h"
#include "app/window/modal_dialog.h"
#include "app/window/worker_thread.h"
#include "discovery/device_scanner.h"
#include "platform/win32/hid_system.h"
#include "engine/update_command.h"
#include "engine/update_state.h"
#include "engine/window_services.h"
#include "res/resource_ids.h"

class CQuillonDlg : public quillon::window::ModalDialog, public quillon::WindowServices {
 public:
  CQuillonDlg();

  // Window services; SetUpdateButtonEnabled may be called from any thread.
  void SetUpdateButtonEnabled(bool enabled) override;
  quillon::PromptAnswer Prompt(const std::string& text, const std::string& caption,
                               quillon::PromptStyle style) override;
  void ShowBusyCursor() override;
  void ClearBusyCursor() override;
  // To the debugger, or a viewer of debug output.
  void WriteDiagnostic(const std::string& line) override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(quillon::window::DataExchange& exchange) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void OnEnding() override;

 private:
  bool OnSysCommand(UINT id, LPARAM parameter);
  bool OnPaint();
  HICON OnQueryDragIcon() const;
  void OnClose();
  void OnUpdateFirmware();

  static unsigned __stdcall ScannerThread(void* window);

  // Sent to the window to change the button's state on the window's thread;
  // SendMessage makes the sending thread wait until it is done.
  static constexpr UINT kSetUpdateButtonMessage = WM_APP + 1;

  HICON m_hIcon;
  quillon::window::StaticControl m_newestVersion;
  quillon::UpdateState m_state;
  quillon::Win32HidSystem m_hid;
  quillon::DeviceScanner m_scanner;
  quillon::UpdateCommand m_update;
  quillon::window::WorkerThread m_scannerThread;
  quillon::window::BusyCursor m_busyCursor;
};
