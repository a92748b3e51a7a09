// uidriver: finds the windows of a running program, reads them and presses
// their controls, the way a person at the screen would. Windows are named by
// their exact caption (the first visible top-level window that has it).
//
// Usage: uidriver <command> [arguments]
//   wait-window <caption> [seconds]    wait until the window is shown
//   wait-gone <caption> [seconds]      wait until no window has the caption
//   wait-menu [seconds]                wait until a popup menu is shown
//   pointer <x> <y>                    move the mouse pointer there
//   controls <caption> [face points]   the window and its controls, in dialog
//                                      units of the dialog font (default
//                                      "MS Shell Dlg" 8; a dialog with the
//                                      shell-font style gets "MS Shell Dlg 2")
//   rect <caption>                     screen rectangle: x y width height
//   syscommand <caption> <id> [param]  post WM_SYSCOMMAND id (param: its lParam)
//   click <caption> <id>               click control id; a disabled control
//                                      gets its WM_COMMAND BN_CLICKED instead
//   click-wait <caption> <id> <box caption> [seconds]
//                                      click control id, then wait until a
//                                      window with the box caption is shown,
//                                      woken by the system when the window's
//                                      process makes a window, without
//                                      looking meanwhile: the wait costs
//                                      nothing while the program works
//   click-after <caption> <id> <ms> <request>
//                                      send the request to the simulated
//                                      adapter's control pipe, which answers
//                                      "<word> <performance count>"; click
//                                      control id <ms> after that count (at
//                                      once if it is past) and print the
//                                      word and the microseconds from the
//                                      count to the click
//   enabled <caption> <id>             print 1 or 0
//   wait-enabled <caption> <id> <0|1> [seconds]
//   enabled-while <caption> <id> <box caption> [seconds]
//                                      wait for a window with the box
//                                      caption, then print 1 if the control
//                                      was enabled at any moment while that
//                                      window showed (looked at every 5 ms),
//                                      else 0
//   key <caption> <escape|enter|up|down>  post the key to the focused control
//                                      (the window itself when none has focus)
//   message-box <caption> [seconds]    wait for a message box, then print
//                                      caption:, text:, icon: (error, warning,
//                                      information, question, none) and
//                                      buttons: (e.g. "Yes,No")
//   answer <caption> <ok|yes|no>       press a message box's button
//   close <caption>                    press the close box (SC_CLOSE)
//   process <caption>                  the window's process as the system
//                                      counts it: handles: (its open handles)
//                                      and private-bytes: (its private
//                                      memory, the commit charge), one line
//                                      each, the smallest of ten readings
//                                      20 ms apart, and machine: (x86 for a
//                                      32-bit process under WoW64, else x64)
//   template <program> <dialog id>     the controls of a dialog template in
//                                      the program's resources, as written
//                                      there: what the dialog creates them with
//   stay                               say "staying" once on the desktop,
//                                      then stay there until ended, so that
//                                      the desktop lives on between the
//                                      programs of a session
// Ids are decimal or 0x-hex; seconds default to 20. Texts are printed with
// newlines, tabs and backslashes escaped (\n, \t, \\).
// Output of controls, tab-separated, one line each (an icon control's text
// is left empty):
//   dialog <style> <exstyle> <client width> <client height> <caption>
//   <id> <class> <style> <flags> <x> <y> <width> <height> <text>
// where flags are a comma list of tabstop, group, disabled, hidden, default,
// icon, noprefix (or "-").
// Output of template, tab-separated, one line per control, in dialog units:
//   <id> <class> <flags> <x> <y> <width> <height> <text>
// where a class or text given by ordinal shows as #<number> (the predefined
// classes by their names: Button, Edit, Static, ListBox, ScrollBar, ComboBox).
// Exit code: 0 done, 1 not found, timed out or failed, 2 bad usage.

#include <windows.h>
#include <psapi.h>
#include <winternl.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sim/service/sim_pipe_protocol.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct Options {
  std::vector<std::string> args;
  const std::string& At(std::size_t i) const {
    static const std::string empty;
    return i < args.size() ? args[i] : empty;
  }
  DWORD Seconds(std::size_t i) const {
    return i < args.size() ? static_cast<DWORD>(std::strtoul(args[i].c_str(), nullptr, 10)) : 20;
  }
};

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string WindowText(HWND window) {
  // WM_GETTEXT is carried across processes, unlike a read of the caption
  // alone it also gives the text of controls that keep their own.
  const LRESULT length = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const LRESULT copied =
      SendMessageA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

std::string ClassName(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

struct CaptionSearch {
  const std::string* caption;
  HWND found;
};

BOOL CALLBACK MatchCaption(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<CaptionSearch*>(context);
  char text[512] = {};
  GetWindowTextA(window, text, sizeof text);
  if (IsWindowVisible(window) && *search->caption == text) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindByCaption(const std::string& caption) {
  CaptionSearch search{&caption, nullptr};
  EnumWindows(&MatchCaption, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Polls `done` every 50 ms until it is true or `seconds` have passed.
template <typename Condition>
bool WaitFor(DWORD seconds, Condition done) {
  const ULONGLONG deadline = GetTickCount64() + seconds * 1000ULL;
  for (;;) {
    if (done()) {
      return true;
    }
    if (GetTickCount64() >= deadline) {
      return false;
    }
    Sleep(50);
  }
}

HWND RequireWindow(const std::string& caption) {
  HWND window = FindByCaption(caption);
  if (!window) {
    std::fprintf(stderr, "uidriver: no window with the caption \"%s\"\n", caption.c_str());
  }
  return window;
}

HWND RequireControl(HWND dialog, const std::string& id) {
  HWND control = GetDlgItem(dialog, static_cast<int>(std::strtol(id.c_str(), nullptr, 0)));
  if (!control) {
    std::fprintf(stderr, "uidriver: the window has no control %s\n", id.c_str());
  }
  return control;
}

struct BaseUnits {
  int x;
  int y;
};

// The dialog base units of a font: average letter width and the height, the
// way the dialog manager measures them.
BaseUnits FontBaseUnits(const std::string& face, int points) {
  HDC screen = GetDC(nullptr);
  LOGFONTA font{};
  font.lfHeight = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  std::strncpy(font.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  HFONT handle = CreateFontIndirectA(&font);
  HGDIOBJ previous = SelectObject(screen, handle);
  TEXTMETRICA metrics{};
  GetTextMetricsA(screen, &metrics);
  SIZE letters{};
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  GetTextExtentPoint32A(screen, alphabet, 52, &letters);
  SelectObject(screen, previous);
  DeleteObject(handle);
  ReleaseDC(nullptr, screen);
  return {(letters.cx / 26 + 1) / 2, static_cast<int>(metrics.tmHeight)};
}

std::string Flags(DWORD style, const std::string& className) {
  std::vector<const char*> flags;
  if (style & WS_TABSTOP) flags.push_back("tabstop");
  if (style & WS_GROUP) flags.push_back("group");
  if (style & WS_DISABLED) flags.push_back("disabled");
  if (!(style & WS_VISIBLE)) flags.push_back("hidden");
  if (className == "Button" && (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
    flags.push_back("default");
  if (className == "Static" && (style & SS_TYPEMASK) == SS_ICON) flags.push_back("icon");
  if (className == "Static" && (style & SS_NOPREFIX)) flags.push_back("noprefix");
  if (flags.empty()) return "-";
  std::string out;
  for (const char* f : flags) out += (out.empty() ? "" : ",") + std::string(f);
  return out;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

int Controls(const Options& o) {
  HWND dialog = RequireWindow(o.At(1));
  if (!dialog) return kFailed;
  const LONG style = GetWindowLongA(dialog, GWL_STYLE);
  std::string face = o.args.size() > 2 ? o.At(2) : "MS Shell Dlg";
  const int points = o.args.size() > 3 ? std::atoi(o.At(3).c_str()) : 8;
  if (face == "MS Shell Dlg" && (style & DS_SHELLFONT) == DS_SHELLFONT) face = "MS Shell Dlg 2";
  const BaseUnits units = FontBaseUnits(face, points);
  auto toX = [&](LONG px) { return MulDiv(px, 4, units.x); };
  auto toY = [&](LONG py) { return MulDiv(py, 8, units.y); };

  RECT client;
  GetClientRect(dialog, &client);
  std::printf("dialog\t0x%08lX\t0x%08lX\t%d\t%d\t%s\n", static_cast<unsigned long>(style),
              static_cast<unsigned long>(GetWindowLongA(dialog, GWL_EXSTYLE)), toX(client.right),
              toY(client.bottom), Escaped(WindowText(dialog)).c_str());
  for (HWND control : Children(dialog)) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    const std::string className = ClassName(control);
    const LONG controlStyle = GetWindowLongA(control, GWL_STYLE);
    // An icon control's text names its icon resource; it is not text.
    const bool icon = className == "Static" && (controlStyle & SS_TYPEMASK) == SS_ICON;
    std::printf("%d\t%s\t0x%08lX\t%s\t%d\t%d\t%d\t%d\t%s\n", GetDlgCtrlID(control),
                className.c_str(), static_cast<unsigned long>(controlStyle),
                Flags(controlStyle, className).c_str(), toX(r.left), toY(r.top),
                toX(r.right - r.left), toY(r.bottom - r.top),
                icon ? "" : Escaped(WindowText(control)).c_str());
  }
  return 0;
}

int Rect(const Options& o) {
  HWND window = RequireWindow(o.At(1));
  if (!window) return kFailed;
  RECT r;
  GetWindowRect(window, &r);
  std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
  return 0;
}

int SysCommand(const Options& o) {
  HWND window = RequireWindow(o.At(1));
  if (!window) return kFailed;
  PostMessageA(window, WM_SYSCOMMAND, std::strtoul(o.At(2).c_str(), nullptr, 0),
               static_cast<LPARAM>(std::strtol(o.At(3).c_str(), nullptr, 0)));
  return 0;
}

int Click(const Options& o) {
  HWND dialog = RequireWindow(o.At(1));
  HWND control = dialog ? RequireControl(dialog, o.At(2)) : nullptr;
  if (!control) return kFailed;
  if (IsWindowEnabled(control)) {
    PostMessageA(control, BM_CLICK, 0, 0);
  } else {
    // A person cannot press a disabled button; its command still reaches
    // the window this way.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
                 reinterpret_cast<LPARAM>(control));
    std::printf("disabled: sent its command\n");
  }
  return 0;
}

// Set by ClickWait's hook once the program has made a top-level window.
bool windowMade = false;

void CALLBACK OnWindowMade(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD,
                           DWORD) {
  if (object == OBJID_WINDOW && child == CHILDID_SELF &&
      (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) == 0)
    windowMade = true;
}

int ClickWait(const Options& o) {
  HWND dialog = RequireWindow(o.At(1));
  if (!dialog) return kFailed;
  DWORD process = 0;
  GetWindowThreadProcessId(dialog, &process);
  windowMade = false;
  // Set before the click: the window cannot come before it. Wine tells of a
  // window's creation, not of its showing; a message box gets its caption
  // after it was made.
  const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW, nullptr,
                                             &OnWindowMade, process, 0, WINEVENT_OUTOFCONTEXT);
  if (!hook) {
    std::fprintf(stderr, "uidriver: cannot watch the windows made (error %lu)\n", GetLastError());
    return kFailed;
  }
  const int clicked = Click(o);
  // The hook is called from the message handling of this thread.
  const ULONGLONG deadline = GetTickCount64() + o.Seconds(4) * 1000ULL;
  for (ULONGLONG now; clicked == 0 && !windowMade && (now = GetTickCount64()) < deadline;) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
  UnhookWinEvent(hook);
  if (clicked != 0) return clicked;
  // Once the program has made a window, looking costs it nothing: the box
  // is the first visible window with the caption, as wait-window finds it.
  if (windowMade && WaitFor(o.Seconds(4), [&] { return FindByCaption(o.At(3)) != nullptr; }))
    return 0;
  std::fprintf(stderr, "uidriver: no window \"%s\" appeared\n", o.At(3).c_str());
  return kFailed;
}

// Waits until the performance counter reaches `due`. A sleep goes through
// the Wine server, which is late on a loaded machine: the last 20 ms are
// spent yielding.
void WaitForCount(long long due, long long frequency) {
  constexpr long long kYieldingMs = 20;
  for (LARGE_INTEGER now; QueryPerformanceCounter(&now), now.QuadPart < due;) {
    const long long leftMs = (due - now.QuadPart) * 1000 / frequency;
    if (leftMs > kYieldingMs)
      Sleep(static_cast<DWORD>(leftMs - kYieldingMs));
    else
      SwitchToThread();
  }
}

int ClickAfter(const Options& o) {
  HWND dialog = RequireWindow(o.At(1));
  HWND control = dialog ? RequireControl(dialog, o.At(2)) : nullptr;
  if (!control) return kFailed;
  const auto delayMs = std::strtoll(o.At(3).c_str(), nullptr, 10);
  const std::string& request = o.At(4);
  char answer[256];
  DWORD size = 0;
  constexpr DWORD kAnswerWaitMs = 5000;
  if (!CallNamedPipeA(quillon::sim::pipe::kControlPipe, const_cast<char*>(request.data()),
                      static_cast<DWORD>(request.size()), answer, sizeof answer - 1, &size,
                      kAnswerWaitMs)) {
    std::fprintf(stderr, "uidriver: the simulated adapter did not answer \"%s\" (error %lu)\n",
                 request.c_str(), GetLastError());
    return kFailed;
  }
  answer[size] = 0;
  char word[64];
  long long from = 0;
  if (std::sscanf(answer, "%63s %lld", word, &from) != 2) {
    std::fprintf(stderr, "uidriver: the simulated adapter answered \"%s\" with \"%s\"\n",
                 request.c_str(), answer);
    return kFailed;
  }
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  WaitForCount(from + delayMs * frequency.QuadPart / 1000, frequency.QuadPart);
  PostMessageA(control, BM_CLICK, 0, 0);
  LARGE_INTEGER posted;
  QueryPerformanceCounter(&posted);
  std::printf("%s %lld\n", word, (posted.QuadPart - from) * 1'000'000 / frequency.QuadPart);
  return 0;
}

int Enabled(const Options& o) {
  HWND dialog = RequireWindow(o.At(1));
  HWND control = dialog ? RequireControl(dialog, o.At(2)) : nullptr;
  if (!control) return kFailed;
  std::printf("%d\n", IsWindowEnabled(control) ? 1 : 0);
  return 0;
}

int WaitEnabled(const Options& o) {
  HWND dialog = RequireWindow(o.At(1));
  HWND control = dialog ? RequireControl(dialog, o.At(2)) : nullptr;
  if (!control) return kFailed;
  const bool wanted = o.At(3) == "1";
  if (WaitFor(o.Seconds(4), [&] { return (IsWindowEnabled(control) != FALSE) == wanted; }))
    return 0;
  std::fprintf(stderr, "uidriver: control %s did not become %s\n", o.At(2).c_str(),
               wanted ? "enabled" : "disabled");
  return kFailed;
}

int EnabledWhile(const Options& o) {
  HWND dialog = RequireWindow(o.At(1));
  HWND control = dialog ? RequireControl(dialog, o.At(2)) : nullptr;
  if (!control) return kFailed;
  HWND box = nullptr;
  if (!WaitFor(o.Seconds(4), [&] { return (box = FindByCaption(o.At(3))) != nullptr; })) {
    std::fprintf(stderr, "uidriver: no window \"%s\" appeared\n", o.At(3).c_str());
    return kFailed;
  }
  bool enabled = false;
  // Finer than WaitFor: a state that lasts a scanner cycle is caught.
  while (IsWindow(box) && IsWindowVisible(box)) {
    enabled = enabled || IsWindowEnabled(control);
    Sleep(5);
  }
  std::printf("%d\n", enabled ? 1 : 0);
  return 0;
}

int Key(const Options& o) {
  HWND window = RequireWindow(o.At(1));
  if (!window) return kFailed;
  UINT key = 0;
  if (o.At(2) == "escape") key = VK_ESCAPE;
  if (o.At(2) == "enter") key = VK_RETURN;
  if (o.At(2) == "up") key = VK_UP;
  if (o.At(2) == "down") key = VK_DOWN;
  if (!key) return kUsage;
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);
  HWND target = thread.hwndFocus ? thread.hwndFocus : window;
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC)) << 16;
  PostMessageA(target, WM_KEYDOWN, key, scan | 1);
  PostMessageA(target, WM_KEYUP, key, scan | 1 | (1 << 30) | (1U << 31));
  return 0;
}

int Close(const Options& o) {
  HWND window = RequireWindow(o.At(1));
  if (!window) return kFailed;
  PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  return 0;
}

int WaitWindow(const Options& o) {
  HWND window = nullptr;
  if (WaitFor(o.Seconds(2), [&] { return (window = FindByCaption(o.At(1))) != nullptr; })) {
    std::printf("%p\n", static_cast<void*>(window));
    return 0;
  }
  std::fprintf(stderr, "uidriver: no window \"%s\" appeared\n", o.At(1).c_str());
  return kFailed;
}

int Pointer(const Options& o) {
  return SetCursorPos(std::atoi(o.At(1).c_str()), std::atoi(o.At(2).c_str())) ? 0 : kFailed;
}

// A shown menu is a window of the system's menu class.
int WaitMenu(const Options& o) {
  if (WaitFor(o.Seconds(1), [] {
        HWND menu = FindWindowA("#32768", nullptr);
        return menu && IsWindowVisible(menu);
      }))
    return 0;
  std::fprintf(stderr, "uidriver: no menu was shown\n");
  return kFailed;
}

int WaitGone(const Options& o) {
  if (WaitFor(o.Seconds(2), [&] { return FindByCaption(o.At(1)) == nullptr; })) return 0;
  std::fprintf(stderr, "uidriver: the window \"%s\" is still there\n", o.At(1).c_str());
  return kFailed;
}

// The screen's pixels of a rectangle, 32 bits each, top row first.
std::vector<DWORD> Pixels(HDC source, int x, int y, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC memory = CreateCompatibleDC(source);
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
  GdiFlush();
  std::vector<DWORD> pixels(static_cast<const DWORD*>(bits),
                            static_cast<const DWORD*>(bits) + width * height);
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  return pixels;
}

// The system icon a message box shows, by comparing what is on the screen
// with this program's own drawing of each system icon on the same
// background: icon handles of another process cannot be compared, only
// told apart from none. (Wine's box keeps its icon control shown when the
// box has no icon; the control then holds none.)
std::string IconKind(HWND box) {
  HWND iconControl = nullptr;
  for (HWND child : Children(box)) {
    if (IsWindowVisible(child) && ClassName(child) == "Static" &&
        (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
        SendMessageA(child, STM_GETICON, 0, 0)) {
      iconControl = child;
    }
  }
  if (!iconControl) return "none";
  const int width = GetSystemMetrics(SM_CXICON);
  const int height = GetSystemMetrics(SM_CYICON);
  RECT r;
  GetWindowRect(iconControl, &r);
  HDC screen = GetDC(nullptr);
  const std::vector<DWORD> shown = Pixels(screen, r.left, r.top, width, height);

  const struct {
    LPCSTR id;
    const char* name;
  } candidates[] = {{IDI_ERROR, "error"},
                    {IDI_WARNING, "warning"},
                    {IDI_INFORMATION, "information"},
                    {IDI_QUESTION, "question"}};
  std::string best = "unknown";
  std::size_t bestMatches = 0;
  for (const auto& candidate : candidates) {
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // A corner the icon leaves clear shows the background (pixels are 0xRRGGBB).
    const DWORD background = shown[0];
    HBRUSH brush = CreateSolidBrush(
        RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF));
    RECT all{0, 0, width, height};
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    DrawIcon(memory, 0, 0, LoadIconA(nullptr, candidate.id));
    const std::vector<DWORD> drawn = Pixels(memory, 0, 0, width, height);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    std::size_t matches = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      matches += (shown[i] & 0xFFFFFF) == (drawn[i] & 0xFFFFFF);
    }
    if (matches > bestMatches) {
      bestMatches = matches;
      best = candidate.name;
    }
  }
  ReleaseDC(nullptr, screen);
  // A near-perfect match only: a box still being painted matches nothing.
  return bestMatches * 100 >= shown.size() * 98 ? best : "unknown";
}

int MessageBoxInfo(const Options& o) {
  HWND box = nullptr;
  if (!WaitFor(o.Seconds(2), [&] { return (box = FindByCaption(o.At(1))) != nullptr; })) {
    std::fprintf(stderr, "uidriver: no message box \"%s\" appeared\n", o.At(1).c_str());
    return kFailed;
  }
  std::string text;
  std::vector<std::pair<LONG, std::string>> buttons;
  for (HWND child : Children(box)) {
    if (!IsWindowVisible(child)) continue;
    const std::string className = ClassName(child);
    const LONG style = GetWindowLongA(child, GWL_STYLE);
    if (className == "Static" && (style & SS_TYPEMASK) != SS_ICON && text.empty()) {
      text = WindowText(child);
    } else if (className == "Button") {
      std::string label = WindowText(child);
      label.erase(std::remove(label.begin(), label.end(), '&'), label.end());
      RECT r;
      GetWindowRect(child, &r);
      buttons.emplace_back(r.left, label);
    }
  }
  std::sort(buttons.begin(), buttons.end());
  std::string buttonList;
  for (const auto& b : buttons) buttonList += (buttonList.empty() ? "" : ",") + b.second;
  // The icon is read from the screen: give the box time to be painted,
  // as long as it was given to appear.
  std::string icon;
  WaitFor(o.Seconds(2), [&] { return (icon = IconKind(box)) != "unknown"; });
  std::printf("caption: %s\ntext: %s\nicon: %s\nbuttons: %s\n", Escaped(WindowText(box)).c_str(),
              Escaped(text).c_str(), icon.c_str(), buttonList.c_str());
  return 0;
}

int Answer(const Options& o) {
  HWND box = RequireWindow(o.At(1));
  if (!box) return kFailed;
  int id = 0;
  if (o.At(2) == "ok") id = IDOK;
  if (o.At(2) == "yes") id = IDYES;
  if (o.At(2) == "no") id = IDNO;
  if (!id) return kUsage;
  HWND button = GetDlgItem(box, id);
  if (!button || !IsWindowVisible(button)) {
    std::fprintf(stderr, "uidriver: the message box has no %s button\n", o.At(2).c_str());
    return kFailed;
  }
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  return 0;
}

// The system's list of every open handle, in its extended form (full
// process ids), as the system lays it out.
constexpr auto kSystemExtendedHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(64);
struct ListedHandle {
  PVOID object;
  ULONG_PTR processId;
  ULONG_PTR handleValue;
  ULONG grantedAccess;
  USHORT creatorBackTraceIndex;
  USHORT objectTypeIndex;
  ULONG handleAttributes;
  ULONG reserved;
};
struct HandleList {
  ULONG_PTR count;
  ULONG_PTR reserved;
  ListedHandle handles[1];
};

// The handles the process has open, counted in the system's list of every
// open handle. Wine's GetProcessHandleCount answers 0, and the count in its
// process list is the size of the handle table, which grows by doubling.
std::optional<std::size_t> OpenHandleCount(DWORD id) {
  constexpr auto kLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
  std::vector<std::uint8_t> list(1 << 16);
  ULONG needed = 0;
  NTSTATUS status;
  while ((status = NtQuerySystemInformation(kSystemExtendedHandleInformation, list.data(),
                                            static_cast<ULONG>(list.size()), &needed)) ==
         kLengthMismatch)
    list.resize(std::max<std::size_t>(needed, 2 * list.size()));
  if (status < 0) return std::nullopt;
  const auto* handles = reinterpret_cast<const HandleList*>(list.data());
  std::size_t open = 0;
  for (ULONG_PTR i = 0; i < handles->count; ++i) open += handles->handles[i].processId == id;
  return open;
}

// A program that is working opens and closes handles of its own for a
// moment; the smallest of readings spread over a fifth of a second is what
// it holds between those moments.
int ProcessCounts(const Options& o) {
  HWND window = RequireWindow(o.At(1));
  if (!window) return kFailed;
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
  if (!process) {
    std::fprintf(stderr, "uidriver: cannot open process %lu (error %lu)\n",
                 static_cast<unsigned long>(id), GetLastError());
    return kFailed;
  }
  std::size_t fewestHandles = ~std::size_t{0};
  SIZE_T leastMemory = ~SIZE_T{0};
  for (int reading = 0; reading < 10; ++reading) {
    if (reading > 0) Sleep(20);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    const auto handles = OpenHandleCount(id);
    if (!handles || !GetProcessMemoryInfo(process, &memory, sizeof memory)) {
      std::fprintf(stderr, "uidriver: cannot read the counts of process %lu\n",
                   static_cast<unsigned long>(id));
      CloseHandle(process);
      return kFailed;
    }
    fewestHandles = std::min(fewestHandles, *handles);
    // The commit charge: the private bytes on Windows. Wine, which leaves
    // PrivateUsage 0, gives the process's private resident memory here.
    leastMemory = std::min(leastMemory, memory.PagefileUsage);
  }
  BOOL wow64 = FALSE;
  const bool known = IsWow64Process(process, &wow64);
  CloseHandle(process);
  if (!known) {
    std::fprintf(stderr, "uidriver: cannot tell the machine of process %lu\n",
                 static_cast<unsigned long>(id));
    return kFailed;
  }
  std::printf("handles: %zu\nprivate-bytes: %zu\nmachine: %s\n", fewestHandles,
              static_cast<std::size_t>(leastMemory), wow64 ? "x86" : "x64");
  return 0;
}

// Reads a DIALOGEX template (the form the resource compiler writes for
// DIALOGEX) in its own bounds.
class TemplateReader {
 public:
  TemplateReader(const BYTE* bytes, DWORD size) : bytes_(bytes), size_(size) {}

  bool ok() const { return ok_; }
  void Skip(DWORD count) { Take(count); }
  WORD Word() { return Read<WORD>(); }
  short Short() { return Read<short>(); }
  DWORD Dword() { return Read<DWORD>(); }
  // A string, or 0xFFFF and an ordinal (given back as #<number>), or nothing
  // (a single 0).
  std::string StringOrOrdinal() {
    const WORD first = Word();
    if (first == 0xFFFF) {
      return "#" + std::to_string(Word());
    }
    return RestOfString(first);
  }
  std::string String() { return RestOfString(Word()); }
  void AlignToDword() { Take((4 - at_ % 4) % 4); }

 private:
  std::string RestOfString(WORD first) {
    std::wstring wide;
    for (WORD c = first; c != 0 && ok_; c = Word()) wide += static_cast<wchar_t>(c);
    std::string text(wide.size() * 2 + 1, '\0');
    const int length =
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), text.data(),
                            static_cast<int>(text.size()), nullptr, nullptr);
    text.resize(static_cast<std::size_t>(std::max(length, 0)));
    return text;
  }
  template <typename T>
  T Read() {
    T value{};
    if (const BYTE* at = Take(sizeof value)) std::memcpy(&value, at, sizeof value);
    return value;
  }
  const BYTE* Take(DWORD count) {
    if (!ok_ || count > size_ - at_) {
      ok_ = false;
      return nullptr;
    }
    const BYTE* at = bytes_ + at_;
    at_ += count;
    return at;
  }

  const BYTE* bytes_;
  DWORD size_;
  DWORD at_ = 0;
  bool ok_ = true;
};

// A template names the predefined control classes by ordinal.
std::string ClassOfTemplate(const std::string& nameOrOrdinal) {
  static const char* const predefined[] = {"Button",  "Edit",      "Static",
                                           "ListBox", "ScrollBar", "ComboBox"};
  for (int i = 0; i < 6; ++i) {
    if (nameOrOrdinal == "#" + std::to_string(0x80 + i)) return predefined[i];
  }
  return nameOrOrdinal;
}

int Template(const Options& o) {
  HMODULE program = LoadLibraryExA(o.At(1).c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  const auto dialogId = static_cast<WORD>(std::strtoul(o.At(2).c_str(), nullptr, 0));
  HRSRC found = program ? FindResourceA(program, MAKEINTRESOURCEA(dialogId), RT_DIALOG) : nullptr;
  const void* bytes = found ? LockResource(LoadResource(program, found)) : nullptr;
  if (!bytes) {
    std::fprintf(stderr, "uidriver: %s has no dialog %s\n", o.At(1).c_str(), o.At(2).c_str());
    return kFailed;
  }
  TemplateReader reader(static_cast<const BYTE*>(bytes), SizeofResource(program, found));
  const WORD version = reader.Word();
  const WORD signature = reader.Word();
  if (version != 1 || signature != 0xFFFF) {
    std::fprintf(stderr, "uidriver: dialog %s is no DIALOGEX template\n", o.At(2).c_str());
    return kFailed;
  }
  reader.Skip(8);  // help id, extended style
  const DWORD dialogStyle = reader.Dword();
  const WORD items = reader.Word();
  reader.Skip(8);            // position and size
  reader.StringOrOrdinal();  // menu
  reader.StringOrOrdinal();  // window class
  reader.String();           // caption
  if (dialogStyle & DS_SETFONT) {
    reader.Skip(6);  // point size, weight, italic, character set
    reader.String();
  }
  std::string lines;
  for (WORD i = 0; i < items && reader.ok(); ++i) {
    reader.AlignToDword();
    reader.Skip(8);  // help id, extended style
    const DWORD style = reader.Dword();
    const short x = reader.Short(), y = reader.Short(), width = reader.Short(),
                height = reader.Short();
    const auto id = static_cast<int>(reader.Dword());
    const std::string className = ClassOfTemplate(reader.StringOrOrdinal());
    const std::string text = reader.StringOrOrdinal();
    reader.Skip(reader.Word());  // creation data
    char line[128];
    std::snprintf(line, sizeof line, "%d\t%s\t%s\t%d\t%d\t%d\t%d\t", id, className.c_str(),
                  Flags(style, className).c_str(), x, y, width, height);
    lines += line + Escaped(text) + "\n";
  }
  if (!reader.ok()) {
    std::fprintf(stderr, "uidriver: dialog %s ends inside its controls\n", o.At(2).c_str());
    return kFailed;
  }
  std::fputs(lines.c_str(), stdout);
  return 0;
}

// Wine ends the desktop's own process a moment after the last program that
// uses it; the next program starts it again, which a 32-bit program under
// emulation waits seconds for.
int Stay(const Options&) {
  GetDesktopWindow();
  std::puts("staying");
  std::fflush(stdout);
  for (;;) Sleep(INFINITE);
}

}  // namespace

int main(int argc, char** argv) {
  // Plain newlines on a pipe, as the calling script expects.
  _setmode(_fileno(stdout), _O_BINARY);
  Options o{std::vector<std::string>(argv + 1, argv + argc)};
  const struct {
    const char* name;
    std::size_t arguments;
    int (*run)(const Options&);
  } commands[] = {
      {"wait-window", 1, WaitWindow},
      {"wait-gone", 1, WaitGone},
      {"wait-menu", 0, WaitMenu},
      {"pointer", 2, Pointer},
      {"controls", 1, Controls},
      {"rect", 1, Rect},
      {"syscommand", 2, SysCommand},
      {"click", 2, Click},
      {"click-wait", 3, ClickWait},
      {"click-after", 4, ClickAfter},
      {"enabled", 2, Enabled},
      {"wait-enabled", 3, WaitEnabled},
      {"enabled-while", 3, EnabledWhile},
      {"key", 2, Key},
      {"message-box", 1, MessageBoxInfo},
      {"answer", 2, Answer},
      {"close", 1, Close},
      {"template", 2, Template},
      {"process", 1, ProcessCounts},
      {"stay", 0, Stay},
  };
  for (const auto& command : commands) {
    if (o.At(0) == command.name && o.args.size() > command.arguments) {
      const int result = command.run(o);
      std::fflush(stdout);
      return result;
    }
  }
  std::fprintf(stderr, "usage: uidriver <command> [arguments]; see the source's header\n");
  return kUsage;
}
