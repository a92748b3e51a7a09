#include "pipe_messages.h"

#include "bounded_io_win32.h"

namespace quillon::rig {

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
  return BoundedWrite(pipe, message, waitMs) == message.size();
}

std::optional<std::size_t> ReadMessage(HANDLE pipe, std::span<std::uint8_t> buffer,
                                       DWORD waitMs) {
  return BoundedRead(pipe, buffer, waitMs);
}

std::optional<std::size_t> Transact(HANDLE pipe, std::span<const std::uint8_t> request,
                                    std::span<std::uint8_t> answer, DWORD waitMs) {
  if (!WriteMessage(pipe, request, waitMs)) return std::nullopt;
  return ReadMessage(pipe, answer, waitMs);
}

}  // namespace quillon::rig
