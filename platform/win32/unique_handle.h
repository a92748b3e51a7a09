#pragma once
// The kinds of Win32 handle the program owns.

#include <windows.h>

#include "platform/unique_resource.h"

namespace quillon {

// Kernel objects whose failure value is null: events, threads, processes.
struct KernelHandleTraits {
  using Value = HANDLE;
  static Value None() { return nullptr; }
  static void Release(Value handle) { CloseHandle(handle); }
};

// Files and pipes: CreateFile and CreateNamedPipe fail with INVALID_HANDLE_VALUE.
struct FileHandleTraits {
  using Value = HANDLE;
  static Value None() { return INVALID_HANDLE_VALUE; }
  static void Release(Value handle) { CloseHandle(handle); }
};

struct ModuleTraits {
  using Value = HMODULE;
  static Value None() { return nullptr; }
  static void Release(Value module) { FreeLibrary(module); }
};

using UniqueFile = UniqueResource<FileHandleTraits>;
using UniqueEvent = UniqueResource<KernelHandleTraits>;
using UniqueThread = UniqueResource<KernelHandleTraits>;
using UniqueProcess = UniqueResource<KernelHandleTraits>;
using UniqueModule = UniqueResource<ModuleTraits>;

}  // namespace quillon
