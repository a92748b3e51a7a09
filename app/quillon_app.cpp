#include "quillon_app.h"

#include <commctrl.h>

#include "quillon_dlg.h"

CQuillonApp::CQuillonApp() { SupportRestart(); }

BOOL CQuillonApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  Application::InitInstance();

  CQuillonDlg dialog;
  dialog.DoModal();

  // The dialog was the whole application: end instead of running a loop.
  return FALSE;
}

// The one application object, constructed before WinMain runs.
CQuillonApp theApp;
