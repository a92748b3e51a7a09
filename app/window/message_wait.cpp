#include "app/window/message_wait.h"

namespace quillon::window {

void WaitHandlingMessages(HANDLE object) {
  // Only what other threads send and painting: a click or a command handled
  // here would run inside the handler that is waiting.
  constexpr DWORD kWake = QS_SENDMESSAGE | QS_PAINT;
  constexpr UINT kTake = PM_REMOVE | PM_QS_SENDMESSAGE | PM_QS_PAINT;
  for (;;) {
    const DWORD woken = MsgWaitForMultipleObjectsEx(1, &object, INFINITE, kWake, 0);
    if (woken != WAIT_OBJECT_0 + 1) {
      return;  // signalled, or the handle is not one to wait on
    }
    // Messages sent from other threads are handled inside PeekMessage.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, kTake)) {
      DispatchMessageA(&message);
    }
  }
}

}  // namespace quillon::window
