#pragma once
// Waiting on the window's thread without freezing the window.

#include <windows.h>

namespace quillon::window {

// Returns once `object` is signalled; until then the calling thread handles
// the messages other threads send it and wait on, and paints its windows.
// Input and posted commands stay queued.
void WaitHandlingMessages(HANDLE object);

}  // namespace quillon::window
