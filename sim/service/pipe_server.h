#pragma once
// A named-pipe server that serves every connection on a thread of its own
// for as long as the program runs. Its pipes are message pipes without
// buffers: a write completes only once the other side has read it, so the
// server can still refuse a message the client is writing.

#include <windows.h>

#include <functional>

namespace quillon::sim {

using ServeConnection = std::function<void(HANDLE pipe)>;

// Makes the first instance of the pipe (failing when another program already
// serves the name) and starts listening; false when the pipe cannot be made.
bool StartPipeServer(const char* path, ServeConnection serve);

}  // namespace quillon::sim
