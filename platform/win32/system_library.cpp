#include "platform/win32/system_library.h"

#include <cstring>

namespace quillon {

HMODULE LoadSystemLibrary(const char* name) {
  HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;

  // Windows 7 without update KB2533623 refuses the flag: name the file by
  // its full path instead, and have its own imports searched from there.
  char path[MAX_PATH];
  const UINT length = GetSystemDirectoryA(path, MAX_PATH);
  const std::size_t nameLength = std::strlen(name);
  if (length == 0 || length + 1 + nameLength >= MAX_PATH) return nullptr;
  path[length] = '\\';
  std::memcpy(path + length + 1, name, nameLength + 1);
  return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void SearchSystemDirectoryOnly() {
  // Looked up, not imported: Windows 7 without update KB2533623 lacks it,
  // and the program must still start there.
  BOOL(WINAPI * setDefaultDllDirectories)(DWORD) = nullptr;
  if (Resolve(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories",
              setDefaultDllDirectories)) {
    setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
}

}  // namespace quillon
