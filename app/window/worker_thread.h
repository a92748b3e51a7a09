#pragma once
// A worker thread whose handle the program keeps, so it can wait for the
// thread's end.

#include <windows.h>

namespace quillon::window {

class WorkerThread {
 public:
  using Procedure = unsigned(__stdcall*)(void* argument);

  WorkerThread() = default;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  // Closes the handle; it does not wait for the thread.
  ~WorkerThread();

  // Starts `procedure(argument)` at normal priority with the default stack
  // and security; false when the thread could not be made.
  bool Start(Procedure procedure, void* argument);

  // Signalled once the thread has ended; null before a successful Start.
  HANDLE Handle() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace quillon::window
