#include "message_wait.h"

namespace quillon::window {

void WaitHandlingMessages(HANDLE object) {
  for (;;) {
    const DWORD woken = MsgWaitForMultipleObjects(1, &object, FALSE, INFINITE, QS_ALLINPUT);
    if (woken != WAIT_OBJECT_0 + 1) {
      return;  // signalled, or the handle is not one to wait on
    }
    // Messages sent from other threads are handled inside PeekMessage.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
}

}  // namespace quillon::window
