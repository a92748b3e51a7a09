#include "app/quillon_app.h"

#include <commctrl.h>

#include "app/quillon_dlg.h"
#include "platform/win32/system_library.h"

namespace {

// comctl32.dll is no KnownDLL: imported, the copy beside the program would
// be loaded before any of its code runs. Loaded here from the system
// directory instead; it stays loaded for the life of the process.
void StartCommonControls() {
  decltype(&::InitCommonControlsEx) initCommonControlsEx = nullptr;
  HMODULE comctl32 = quillon::LoadSystemLibrary("comctl32.dll");
  if (comctl32 && quillon::Resolve(comctl32, "InitCommonControlsEx", initCommonControlsEx)) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    initCommonControlsEx(&controls);
  }
}

}  // namespace

CQuillonApp::CQuillonApp() { SupportRestart(); }

BOOL CQuillonApp::InitInstance() {
  // An update runs on the window's thread without handling messages, and a
  // slow adapter can take longer than the few seconds after which Windows
  // offers to end a program that does not answer: ending it then would cut
  // the programming off halfway. The window keeps its frame instead.
  DisableProcessWindowsGhosting();
  StartCommonControls();
  Application::InitInstance();

  CQuillonDlg dialog;
  dialog.DoModal();

  // The dialog was the whole application: end instead of running a loop.
  return FALSE;
}

// The one application object, constructed before WinMain runs.
CQuillonApp theApp;
