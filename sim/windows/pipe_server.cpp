#include "pipe_server.h"

#include <string>
#include <thread>

namespace quillon::sim {
namespace {

HANDLE MakeInstance(const std::string& path, bool first) {
  return CreateNamedPipeA(path.c_str(),
                          PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                          PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                          PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
}

// Never returns, so `serve` outlives every connection's thread.
void Listen(const std::string path, HANDLE listening, const ServeConnection serve) {
  for (;;) {
    const bool connected =
        ConnectNamedPipe(listening, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
    const HANDLE accepted = listening;
    // The next instance is made before this one is served, so a client that
    // opens the path finds an instance waiting.
    while ((listening = MakeInstance(path, false)) == INVALID_HANDLE_VALUE) Sleep(10);
    if (!connected) {
      CloseHandle(accepted);
      continue;
    }
    std::thread([accepted, &serve] {
      serve(accepted);
      DisconnectNamedPipe(accepted);
      CloseHandle(accepted);
    }).detach();
  }
}

}  // namespace

bool StartPipeServer(const char* path, ServeConnection serve) {
  const HANDLE first = MakeInstance(path, true);
  if (first == INVALID_HANDLE_VALUE) return false;
  std::thread(Listen, std::string(path), first, std::move(serve)).detach();
  return true;
}

}  // namespace quillon::sim
