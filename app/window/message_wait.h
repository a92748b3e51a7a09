#pragma once
// Waiting on the window's thread without freezing the window.

#include <windows.h>

namespace quillon::window {

// Returns once `object` is signalled; until then the calling thread goes on
// handling its window messages, including those other threads send it and
// wait on.
void WaitHandlingMessages(HANDLE object);

}  // namespace quillon::window
