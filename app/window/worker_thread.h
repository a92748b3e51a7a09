#pragma once
// A worker thread whose handle the program keeps, so it can wait for the
// thread's end.

#include <windows.h>

#include "platform/win32/unique_handle.h"

namespace quillon::window {

class WorkerThread {
 public:
  using Procedure = unsigned(__stdcall*)(void* argument);

  // Starts `procedure(argument)` at normal priority with the default stack
  // and security; false when the thread could not be made. Destroying the
  // object closes the handle; it does not wait for the thread.
  bool Start(Procedure procedure, void* argument);

  // Signalled once the thread has ended; null before a successful Start.
  HANDLE Handle() const { return handle_.get(); }

 private:
  UniqueThread handle_;
};

}  // namespace quillon::window
