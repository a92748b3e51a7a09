/*
 * The main window's behaviour. Initialisation adds the About entry to the system menu, sets the
 * icon, resets the image fields of the shared state and starts the scanner thread on that state.
 * Messages arrive through OnMessage, and a click on the update button goes to the update command.
 * Closing only clears runFlag. Ending then waits for the scanner thread while still handling sent
 * messages, because the scanner sets the button through SendMessage and would otherwise block
 * against the waiting window thread.
 */
#include "app/quillon_dlg.h"

#include <cstdlib>

#include "app/about_dlg.h"
#include "app/window/message_wait.h"
#include "app/window/paint_dc.h"
#include "engine/firmware_image.h"

// The scanner and the update command take references to m_state and m_hid, so those members must
// stay declared before them.
CQuillonDlg::CQuillonDlg()
    : ModalDialog(IDD_QUILLON_DIALOG),
      m_hIcon(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME))),
      m_scanner(m_state, m_hid, *this),
      m_update(m_state, *this, quillon::BuiltInImages()) {}

void CQuillonDlg::DoDataExchange(quillon::window::DataExchange& exchange) {
  exchange.Bind(IDC_NEWEST_VERSION, m_newestVersion);
}

BOOL CQuillonDlg::OnInitDialog() {
  ModalDialog::OnInitDialog();

  if (HMENU systemMenu = GetSystemMenu(Window(), FALSE)) {
    char aboutText[256] = {};
    LoadStringA(GetModuleHandleA(nullptr), IDS_ABOUTBOX, aboutText, sizeof aboutText);
    // A missing string resource leaves the buffer empty, and the system menu unchanged.
    if (aboutText[0] != '\0') {
      AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
      AppendMenuA(systemMenu, MF_STRING, IDM_ABOUTBOX, aboutText);
    }
  }

  SendMessageA(Window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessageA(Window(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  // The published handle is none from the state's construction on.
  m_state.runFlag = true;
  m_state.scannerThread = &m_scannerThread;
  if (!m_scannerThread.Start(&CQuillonDlg::ScannerThread, this)) {
    Prompt("Create the thread fail!\n", "ERROR", quillon::PromptStyle::Error);
    std::exit(0);
  }

  m_state.plainImage = 1;
  m_state.image.fill(0xFF);
  m_state.expectedChecksum = 0;
  return TRUE;
}

unsigned __stdcall CQuillonDlg::ScannerThread(void* window) {
  // The thread's argument is the dialog itself. Run's result becomes the thread's exit code.
  return static_cast<unsigned>(static_cast<CQuillonDlg*>(window)->m_scanner.Run());
}

bool CQuillonDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_SYSCOMMAND:
      return OnSysCommand(static_cast<UINT>(wParam), lParam);
    case WM_PAINT:
      return OnPaint();
    case WM_QUERYDRAGICON:
      result = reinterpret_cast<LRESULT>(OnQueryDragIcon());
      return true;
    case WM_COMMAND:
      // Any other command returns false, so that the base dialog can still end on OK and Cancel.
      if (LOWORD(wParam) == IDC_UPDATE_FIRMWARE && HIWORD(wParam) == BN_CLICKED) {
        OnUpdateFirmware();
        return true;
      }
      return false;
    case WM_CLOSE:
      OnClose();
      return false;  // the default handling ends the dialog through Cancel
    case WM_SETCURSOR:
      result = TRUE;
      // The result only counts when OnSetCursor returns true. It tells the dialog manager the
      // cursor is already set.
      return m_busyCursor.OnSetCursor();
    case kSetUpdateButtonMessage:
      EnableWindow(GetDlgItem(Window(), IDC_UPDATE_FIRMWARE), wParam != 0);
      return true;
    default:
      return false;
  }
}

bool CQuillonDlg::OnSysCommand(UINT id, LPARAM) {
  // The low four bits of a system command's id are used by Windows itself, so they are masked off
  // before comparing.
  if ((id & 0xFFF0) != IDM_ABOUTBOX) {
    return false;  // moving, sizing, closing: the default handling
  }
  CAboutDlg about;
  about.DoModal(Window());
  return true;
}

bool CQuillonDlg::OnPaint() {
  if (!IsIconic(Window())) {
    return false;  // the dialog paints itself
  }
  const auto dc = quillon::window::BeginPaintDc(Window());
  SendMessageA(Window(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.get()), 0);
  RECT client;
  GetClientRect(Window(), &client);
  // For example, a 40-pixel-wide client and a 32-pixel icon give x = (40 - 32 + 1) / 2 = 4.
  const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(dc.get(), x, y, m_hIcon);
  return true;
}

HICON CQuillonDlg::OnQueryDragIcon() const { return m_hIcon; }

// Returning false from WM_CLOSE leads to Cancel, then End and OnEnding, which waits for the
// scanner.
void CQuillonDlg::OnClose() { m_state.runFlag = false; }

void CQuillonDlg::OnUpdateFirmware() { m_update.OnUpdateFirmware(); }

void CQuillonDlg::OnEnding() {
  // The scanner's last cycle still publishes into the state and sets the
  // button through this window, so both stay until the thread has ended.
  m_state.runFlag = false;
  quillon::window::WaitHandlingMessages(m_scannerThread.Handle());
}
