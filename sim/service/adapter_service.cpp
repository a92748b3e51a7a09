/*
 * Answers the simulated adapter's pipe traffic without touching any pipe. Each connection keeps
 * the path mode it was opened on and the adapter's appearance at that moment, and every request or
 * report first checks Reaches, so a connection outlived by an appearance change is cut off. HID
 * library requests get attribute or indexed-string answers. Output reports go to the SimAdapter,
 * possibly corrupted or held for a test, and answered commands read back their input report at
 * once. Save writes the adapter's record with the times of the first and last report it took.
 */
#include "sim/service/adapter_service.h"

#include <algorithm>
#include <cstdio>

#include "engine/byte_order.h"
#include "sim/program/adapter_save.h"
#include "sim/service/sim_pipe_protocol.h"

namespace quillon::sim {
namespace {

const char* PathOf(AdapterMode mode) {
  // Any mode other than Update maps to the normal-mode path; InterfaceList never passes Absent.
  return mode == AdapterMode::Update ? pipe::kUpdateModePath : pipe::kNormalModePath;
}

void Put16(std::vector<std::uint8_t>& message, std::uint16_t value) {
  std::uint8_t bytes[2];
  // Low byte first, as the pipe protocol's attribute answer lays out.
  StoreLittleEndian16(bytes, value);
  message.insert(message.end(), bytes, bytes + 2);
}

// The two commands the adapter answers with an input report.
bool IsAnswered(std::span<const std::uint8_t, protocol::kReportSize> report) {
  // Byte 1 must be the lead byte, and byte 2 one of the two query commands.
  return report[1] == protocol::kLeadByte &&
         (report[2] == protocol::kQueryDevice || report[2] == protocol::kQueryChecksum);
}

// Returned by value from functions returning a vector, so each caller gets its own copy of this
// one-byte failure message.
const std::vector<std::uint8_t> kFailed{pipe::kRequestFailed};

}  // namespace

AdapterService::AdapterService(std::shared_ptr<ModeSwitchingAdapter> adapter,
                               const SimFaults& faults, int corruptReportAt)
    : adapter_(std::move(adapter)),
      neverAnswer_(faults.neverAnswer),
      corruptReportAt_(corruptReportAt) {
  // neverAnswer is also kept here, because the service itself decides whether an answer comes
  // back.
  adapter_->Adapter().SetFaults(faults);
}

std::chrono::milliseconds AdapterService::Now() const {
  // AppearanceAt is asked with the time since this service was built.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start_);
}

std::string AdapterService::InterfaceList() {
  const AdapterAppearance now = adapter_->AppearanceAt(Now());
  if (now.mode == AdapterMode::Absent) return {};
  const HidAttributes ids = adapter_->Attributes(now.mode);
  char line[128];
  // %04X gives four upper-case hex digits: ids 0x1234 and 0xABCD in update mode give "1234 ABCD "
  // plus the update-mode path and a newline. The 128 bytes hold either path.
  std::snprintf(line, sizeof line, "%04X %04X %s\n", ids.vendorId, ids.productId, PathOf(now.mode));
  return line;
}

Connection AdapterService::Connect(AdapterMode pathMode) {
  // Counted even when the adapter is absent or in another mode; such a connection simply never
  // reaches it.
  ++openConnections_;
  return {pathMode, adapter_->AppearanceAt(Now())};
}

void AdapterService::Disconnect() { --openConnections_; }

bool AdapterService::Reaches(const Connection& connection) {
  const AdapterAppearance now = adapter_->AppearanceAt(Now());
  // Both must hold: the appearance is the one captured at Connect, and the adapter is in the mode
  // of the path. A normal-mode connection therefore fails once the adapter shows update mode.
  return now == connection.appearance && now.mode == connection.pathMode;
}

std::vector<std::uint8_t> AdapterService::AnswerRequest(const Connection& connection,
                                                        std::span<const std::uint8_t> request) {
  if (request.empty() || !Reaches(connection)) return kFailed;
  // The ids are those of the path's mode; the answer is 7 bytes, the tag plus three 16-bit values.
  if (request[0] == pipe::kAttributesRequest && request.size() == 1) {
    const HidAttributes ids = adapter_->Attributes(connection.pathMode);
    std::vector<std::uint8_t> answer{pipe::kAttributesRequest};
    Put16(answer, ids.vendorId);
    Put16(answer, ids.productId);
    Put16(answer, 0x0100);  // the adapter's release number
    return answer;
  }
  if (request[0] == pipe::kIndexedStringRequest &&
      request.size() == pipe::kIndexedStringRequestSize)
    return AnswerIndexedString(request);
  return kFailed;
}

std::vector<std::uint8_t> AdapterService::AnswerIndexedString(
    std::span<const std::uint8_t> request) {
  // Bytes 1 to 4 hold the index and bytes 5 to 8 the length, both little-endian; the caller has
  // checked the size is 9.
  const std::uint32_t index = LoadLittleEndian32(request.subspan(1).first<4>());
  const std::uint32_t length = LoadLittleEndian32(request.subspan(5).first<4>());
  // A string index is one byte on the bus; no HID string is longer than this.
  constexpr std::uint32_t kLongestString = 4096;
  // The check comes before allocating, so no request can demand a huge answer buffer. A length of
  // 0 gives a one-byte answer.
  if (index > 0xFF || length > kLongestString) return kFailed;
  std::vector<std::uint8_t> answer(1 + length);
  answer[0] = pipe::kIndexedStringRequest;
  // The string goes after the tag; TakeStringRequest decides, given the current time, whether the
  // adapter answers.
  if (!adapter_->TakeStringRequest(static_cast<std::uint8_t>(index), std::span(answer).subspan(1),
                                   Now()))
    return kFailed;
  return answer;
}

ReportOutcome AdapterService::TakeReport(
    const Connection& connection, std::span<const std::uint8_t, protocol::kReportSize> report) {
  ReportOutcome outcome;
  // A report on a normal-mode path or a stale connection is refused: `taken` stays false and the
  // writer's write fails.
  if (connection.pathMode != AdapterMode::Update || !Reaches(connection)) return outcome;
  SimAdapter& adapter = adapter_->Adapter();
  Report arrived;
  std::copy(report.begin(), report.end(), arrived.begin());
  // The atomic counter gives concurrent writers distinct numbers. corruptReportAt_ and
  // pauseAtReport_ count the same arrivals.
  const int number = ++reportsArrived_;
  // Only the copy is flipped; the report as received still decides below whether an answer is due.
  if (number == corruptReportAt_) arrived[protocol::kWriteData] ^= 0x01;
  {
    std::unique_lock lock(pauseMutex_);
    if (number == pauseAtReport_) {
      holding_ = true;
      // wait releases pauseMutex_ while blocked, so Holding and Resume can run; Resume clears
      // holding_ and wakes this writer.
      resumed_.wait(lock, [this] { return !holding_; });
    }
  }
  outcome.taken = adapter.Write(arrived);
  if (outcome.taken) {
    std::lock_guard lock(timingMutex_);
    // Only taken reports stamp the times, and firstReportTaken_ is set once, at the first.
    lastReportTaken_ = std::chrono::steady_clock::now();
    if (!firstReportTaken_) firstReportTaken_ = lastReportTaken_;
  }
  if (!outcome.taken || !IsAnswered(report)) return outcome;
  if (neverAnswer_) {
    outcome.answer = ReportOutcome::Answer::Never;
    return outcome;
  }
  // The answer is queued by the write itself, so no waiting is needed.
  const bool read = adapter.Read(outcome.answerReport, std::chrono::milliseconds(0));
  outcome.answer = read ? ReportOutcome::Answer::Ready : ReportOutcome::Answer::Fails;
  return outcome;
}

void AdapterService::PauseAtReport(int number) {
  std::lock_guard lock(pauseMutex_);
  // Reports are matched by equality with their number, so setting a number already passed holds
  // nothing.
  pauseAtReport_ = number;
}

bool AdapterService::Holding() const {
  std::lock_guard lock(pauseMutex_);
  return holding_;
}

void AdapterService::Resume() {
  {
    std::lock_guard lock(pauseMutex_);
    holding_ = false;
    // No later report is held until PauseAtReport is called again.
    pauseAtReport_ = 0;
  }
  // Notified after unlocking, so the woken writer can take the mutex at once.
  resumed_.notify_all();
}

bool AdapterService::Save(const std::filesystem::path& folder) const {
  ReportTimes times;
  {
    std::lock_guard lock(timingMutex_);
    // Copied under the lock; SaveAdapter then runs without it. With no report taken, the first
    // time is empty and the last is a default time point.
    times = {firstReportTaken_, lastReportTaken_};
  }
  return SaveAdapter(folder, *adapter_, times);
}

}  // namespace quillon::sim
