#include "pipe_messages.h"

namespace quillon::rig {
namespace {

// Runs one overlapped transfer; a wait that runs out cancels it and waits for
// the cancellation, so the buffer is never touched after this returns.
template <typename Start>
std::optional<std::size_t> Transfer(HANDLE pipe, DWORD waitMs, Start start) {
  UniqueHandle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!done) return std::nullopt;
  OVERLAPPED overlapped{};
  overlapped.hEvent = done.get();
  if (!start(overlapped) && GetLastError() != ERROR_IO_PENDING) return std::nullopt;
  DWORD moved = 0;
  if (WaitForSingleObject(done.get(), waitMs) != WAIT_OBJECT_0) {
    CancelIoEx(pipe, &overlapped);
    GetOverlappedResult(pipe, &overlapped, &moved, TRUE);
    return std::nullopt;
  }
  if (!GetOverlappedResult(pipe, &overlapped, &moved, FALSE)) return std::nullopt;
  return moved;
}

}  // namespace

UniqueHandle OpenMessagePipe(const char* path) {
  UniqueHandle pipe(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr));
  if (pipe && !UseMessageReads(pipe.get())) return UniqueHandle();
  return pipe;
}

bool UseMessageReads(HANDLE pipe) {
  DWORD mode = PIPE_READMODE_MESSAGE;
  return SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr) != FALSE;
}

bool WriteMessage(HANDLE pipe, std::span<const std::uint8_t> message, DWORD waitMs) {
  const auto moved = Transfer(pipe, waitMs, [&](OVERLAPPED& overlapped) {
    return WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), nullptr,
                     &overlapped);
  });
  return moved == message.size();
}

std::optional<std::size_t> ReadMessage(HANDLE pipe, std::span<std::uint8_t> buffer,
                                       DWORD waitMs) {
  return Transfer(pipe, waitMs, [&](OVERLAPPED& overlapped) {
    return ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr,
                    &overlapped);
  });
}

std::optional<std::size_t> Transact(HANDLE pipe, std::span<const std::uint8_t> request,
                                    std::span<std::uint8_t> answer, DWORD waitMs) {
  if (!WriteMessage(pipe, request, waitMs)) return std::nullopt;
  return ReadMessage(pipe, answer, waitMs);
}

}  // namespace quillon::rig
