#pragma once
// System DLLs loaded from the system directory alone: never from the
// program's folder or the current directory, where a planted copy may lie.

#include <windows.h>

namespace quillon {

// Null when the library is not in the system directory.
HMODULE LoadSystemLibrary(const char* name);

// Makes the system directory the only place searched for the DLLs loaded
// later on the program's behalf. Does nothing on a Windows that cannot.
void SearchSystemDirectoryOnly();

// Looks up an entry point; false when the library does not export it.
template <typename Function>
bool Resolve(HMODULE module, const char* name, Function& function) {
  // Through void*: the entry point's real type is known only to the caller.
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return function != nullptr;
}

}  // namespace quillon
