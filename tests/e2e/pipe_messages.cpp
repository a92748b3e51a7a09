#include "tests/e2e/pipe_messages.h"

#include <utility>

#include "platform/win32/bounded_io.h"

namespace quillon::rig {

UniqueFile OpenMessagePipe(const char* path) {
  // Between taking one client and making the next instance, the server has
  // none free for a moment: a client that finds them all taken waits for one.
  const ULONGLONG deadline = GetTickCount64() + kRequestWaitMs;
  for (;;) {
    UniqueFile pipe(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr));
    if (pipe) return UseMessageReads(pipe.get()) ? std::move(pipe) : UniqueFile();
    const ULONGLONG now = GetTickCount64();
    if (GetLastError() != ERROR_PIPE_BUSY || now >= deadline ||
        !WaitNamedPipeA(path, static_cast<DWORD>(deadline - now)))
      return UniqueFile();
  }
}

bool UseMessageReads(HANDLE pipe) {
  DWORD mode = PIPE_READMODE_MESSAGE;
  return SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr) != FALSE;
}

// The rig's transfers are few and made on several threads: each waits on an
// event of its own.
bool WriteMessage(HANDLE pipe, std::span<const std::uint8_t> message, DWORD waitMs) {
  const TransferResult written = BoundedWrite(pipe, MakeTransferEvent().get(), message, waitMs);
  return written && written.moved == message.size();
}

std::optional<std::size_t> ReadMessage(HANDLE pipe, std::span<std::uint8_t> buffer, DWORD waitMs) {
  const TransferResult read = BoundedRead(pipe, MakeTransferEvent().get(), buffer, waitMs);
  if (!read) return std::nullopt;
  return read.moved;
}

std::optional<std::size_t> Transact(HANDLE pipe, std::span<const std::uint8_t> request,
                                    std::span<std::uint8_t> answer, DWORD waitMs) {
  if (!WriteMessage(pipe, request, waitMs)) return std::nullopt;
  return ReadMessage(pipe, answer, waitMs);
}

}  // namespace quillon::rig
