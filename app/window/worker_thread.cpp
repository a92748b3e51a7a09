#include "app/window/worker_thread.h"

#include <process.h>

namespace quillon::window {

bool WorkerThread::Start(Procedure procedure, void* argument) {
  // The run-time library's own thread start, so the thread may use it freely.
  handle_ = UniqueThread(
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, procedure, argument, 0, nullptr)));
  return static_cast<bool>(handle_);
}

}  // namespace quillon::window
