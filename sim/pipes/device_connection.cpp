#include "sim/pipes/device_connection.h"

#include <array>

#include "sim/service/sim_pipe_protocol.h"

namespace quillon::sim {
namespace {

bool WriteMessage(HANDLE pipe, std::span<const std::uint8_t> message) {
  DWORD written = 0;
  return WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &written, nullptr) &&
         written == message.size();
}

// After the first kLargestRequest bytes of a longer message: takes a look at
// its last byte without reading it, so that the writer's write is still
// pending. True when the message is exactly one report long.
bool PeekLastReportByte(HANDLE pipe, std::uint8_t& last) {
  DWORD available = 0, leftInMessage = 0, peeked = 0;
  return PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, &leftInMessage) &&
         leftInMessage == protocol::kReportSize - pipe::kLargestRequest &&
         PeekNamedPipe(pipe, &last, 1, &peeked, nullptr, nullptr) && peeked == 1;
}

void ServeMessages(HANDLE pipe, AdapterService& service, const Connection& connection) {
  static_assert(pipe::kLargestRequest + 1 == protocol::kReportSize);
  Report message;
  for (;;) {
    DWORD size = 0;
    if (ReadFile(pipe, message.data(), pipe::kLargestRequest, &size, nullptr)) {
      if (!WriteMessage(pipe, service.AnswerRequest(connection, std::span(message).first(size))))
        return;
      continue;
    }
    if (GetLastError() != ERROR_MORE_DATA) return;  // the other side is gone
    if (!PeekLastReportByte(pipe, message.back())) return;

    // Refusing the report ends the connection while the writer still waits
    // for its write, which then fails.
    const ReportOutcome outcome = service.TakeReport(connection, message);
    if (!outcome.taken) return;
    std::uint8_t last = 0;
    if (!ReadFile(pipe, &last, 1, &size, nullptr)) return;

    switch (outcome.answer) {
      case ReportOutcome::Answer::None:
      case ReportOutcome::Answer::Never:
        break;
      case ReportOutcome::Answer::Ready:
        if (!WriteMessage(pipe, outcome.answerReport)) return;
        break;
      case ReportOutcome::Answer::Fails:
        return;  // the reader's read fails with the ended connection
    }
  }
}

}  // namespace

void ServeDeviceConnection(HANDLE pipe, AdapterService& service, AdapterMode pathMode) {
  const Connection connection = service.Connect(pathMode);
  ServeMessages(pipe, service, connection);
  service.Disconnect();
}

}  // namespace quillon::sim
