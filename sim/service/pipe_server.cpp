#include "sim/service/pipe_server.h"

#include <memory>
#include <string>

#include "platform/win32/unique_handle.h"

namespace quillon::sim {
namespace {

HANDLE MakeInstance(const std::string& path, bool first) {
  return CreateNamedPipeA(path.c_str(),
                          PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                          PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                          PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
}

// Runs `job` on a thread of its own that nobody waits for. A system thread,
// not std::thread: detaching a std::thread whose work has already ended can
// fail with the MinGW thread library, and a failed detach ends the program.
template <typename Job>
DWORD WINAPI RunJob(void* job) {
  std::unique_ptr<Job>(static_cast<Job*>(job))->operator()();
  return 0;
}

template <typename Job>
bool RunDetached(Job job) {
  auto owned = std::make_unique<Job>(std::move(job));
  const UniqueThread thread(CreateThread(nullptr, 0, RunJob<Job>, owned.get(), 0, nullptr));
  if (!thread) return false;
  owned.release();
  return true;
}

// Never returns, so `serve` outlives every connection's thread.
void Listen(const std::string& path, HANDLE listening, const ServeConnection& serve) {
  for (;;) {
    const bool connected =
        ConnectNamedPipe(listening, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
    const HANDLE accepted = listening;
    // The next instance is made before this one is served, so a client that
    // opens the path finds an instance waiting.
    while ((listening = MakeInstance(path, false)) == INVALID_HANDLE_VALUE) Sleep(10);
    const auto serveAndClose = [accepted, &serve] {
      serve(accepted);
      DisconnectNamedPipe(accepted);
      CloseHandle(accepted);
    };
    if (!connected || !RunDetached(serveAndClose)) CloseHandle(accepted);
  }
}

}  // namespace

bool StartPipeServer(const char* path, ServeConnection serve) {
  const HANDLE first = MakeInstance(path, true);
  if (first == INVALID_HANDLE_VALUE) return false;
  return RunDetached(
      [path = std::string(path), first, serve = std::move(serve)] { Listen(path, first, serve); });
}

}  // namespace quillon::sim
