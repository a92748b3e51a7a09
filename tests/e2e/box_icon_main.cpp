// quillon-box-icon: tells whether the message box with the given caption
// shows an icon at all: prints "icon" or "none". (Wine's message box keeps
// its icon control visible even when it shows no icon; the control then
// holds no icon.)
// Exit code: 0 done, 1 no such window, 2 bad usage.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // plain newlines for the calling script
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillon-box-icon <caption>\n");
    return 2;
  }
  const HWND box = FindWindowA(nullptr, argv[1]);
  if (!box) {
    std::fprintf(stderr, "quillon-box-icon: no window \"%s\"\n", argv[1]);
    return 1;
  }
  bool shown = false;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char name[16] = {};
    GetClassNameA(child, name, sizeof name);
    const bool iconControl = lstrcmpiA(name, "Static") == 0 &&
                             (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
    if (iconControl && IsWindowVisible(child) && SendMessageA(child, STM_GETICON, 0, 0))
      shown = true;
  }
  std::printf("%s\n", shown ? "icon" : "none");
  return 0;
}
