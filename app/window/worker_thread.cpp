#include "worker_thread.h"

#include <process.h>

namespace quillon::window {

WorkerThread::~WorkerThread() {
  if (handle_) {
    CloseHandle(handle_);
  }
}

bool WorkerThread::Start(Procedure procedure, void* argument) {
  // The run-time library's own thread start, so the thread may use it freely.
  handle_ = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, procedure, argument, 0, nullptr));
  return handle_ != nullptr;
}

}  // namespace quillon::window
