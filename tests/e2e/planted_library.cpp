// A DLL planted beside the program under a system DLL's name. Once loaded
// it leaves "<its own file name>.loaded" beside itself: the mark of code an
// attacker would have run in the program.

#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  constexpr char kSuffix[] = ".loaded";
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(self, path, MAX_PATH - sizeof kSuffix);
  if (length == 0 || length >= MAX_PATH - sizeof kSuffix) return TRUE;
  lstrcatA(path, kSuffix);
  HANDLE mark =
      CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
  return TRUE;
}
