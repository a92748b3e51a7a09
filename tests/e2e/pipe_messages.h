#pragma once
// One message at a time over a message-mode pipe opened for overlapped I/O,
// each transfer waiting a bounded time, so a simulator that stops answering
// fails the call instead of hanging the caller.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/win32/unique_handle.h"

namespace quillon::rig {

// A running simulator always answers, but on a machine busy with other work
// its answer can take seconds: a shorter bound would make a slow simulator
// look like an unplugged adapter to the program (its button goes disabled)
// and like a missing one to the tests. As long as the tests' own waits; a
// simulator that is not running fails a call at once, and one that ends
// fails it as it ends.
inline constexpr DWORD kRequestWaitMs = 60000;

// Opens an existing pipe for overlapped I/O and switches it to message reads;
// while every instance is taken it waits, up to kRequestWaitMs, for one.
UniqueFile OpenMessagePipe(const char* path);
// Makes message reads of a pipe someone else opened.
bool UseMessageReads(HANDLE pipe);

bool WriteMessage(HANDLE pipe, std::span<const std::uint8_t> message, DWORD waitMs);
// The size of the message read; nothing when it failed or did not fit.
std::optional<std::size_t> ReadMessage(HANDLE pipe, std::span<std::uint8_t> buffer, DWORD waitMs);
// A request and its answer.
std::optional<std::size_t> Transact(HANDLE pipe, std::span<const std::uint8_t> request,
                                    std::span<std::uint8_t> answer, DWORD waitMs = kRequestWaitMs);

}  // namespace quillon::rig
