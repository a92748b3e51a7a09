/*
 * Implements the fuzz-driven adapter. Every report write or read through a HostileHandle draws one
 * decision byte from the input, records an IoEvent for the current press, and may publish a fresh
 * handle afterwards. Writes that arrive are carried out by Execute, which keeps a flash array and
 * an unlock flag and answers the queries. Answer pushes each answer onto the queue of every handle
 * still open, tagged with the press and command that made it. Reads pop from the reading handle's
 * own queue, so a handle published later misses answers made before it opened.
 */
#include "fuzz/update/hostile_adapter.h"

#include <algorithm>
#include <numeric>

namespace quillon::fuzz {
namespace {

enum class CallResult { Ok, Fails, TimesOut };

// Only the low two bits count, and 0 and 1 both mean success; 0x06, for example, fails and 0x0B
// times out.
CallResult ResultOf(std::uint8_t decision) {
  switch (decision & 3) {
    case 2:
      return CallResult::Fails;
    case 3:
      return CallResult::TimesOut;
    default:
      return CallResult::Ok;
  }
}

std::string FailureText(CallResult result) {
  return result == CallResult::TimesOut ? "the adapter ran out of time"
                                        : "the adapter failed the call";
}

constexpr std::uint8_t kRepublish = 1 << 2;
constexpr std::uint8_t kAnswerFromInput = 1 << 3;

}  // namespace

bool HostileHandle::WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) {
  return adapter_.Write(*this, report);
}

bool HostileHandle::ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) {
  return adapter_.Read(*this, report);
}

void HostileAdapter::BeginPress(int press) {
  press_ = press;
  events_.clear();
}

void HostileAdapter::PublishFreshHandle() {
  // Handles the engine has let go of are pruned first, so Answer walks only live entries.
  std::erase_if(opened_, [](const auto& opened) { return opened.expired(); });
  // Handle numbers count up from 1 over the adapter's life and are never reused.
  auto handle = std::make_shared<HostileHandle>(*this, ++handlesOpened_);
  opened_.push_back(handle);
  device_.Publish(std::move(handle));
}

void HostileAdapter::AfterCall(std::uint8_t decision) {
  if (decision & kRepublish) PublishFreshHandle();
}

bool HostileAdapter::Write(HostileHandle& handle,
                           std::span<const std::uint8_t, protocol::kReportSize> report) {
  // The decision byte is drawn before anything else, so the order of calls fixes how the input is
  // consumed.
  const std::uint8_t decision = input_.Byte();
  const CallResult result = ResultOf(decision);
  IoEvent event{
      .kind = IoEvent::Kind::Write, .handle = handle.number_, .ok = result == CallResult::Ok};
  std::copy(report.begin(), report.end(), event.report.begin());
  // A timed-out write still reaches the device, and only a failed one is dropped; in both cases ok
  // is false.
  if (result != CallResult::Fails) Execute(event.report, decision & kAnswerFromInput);
  // The handle's last failure text is set only on failure, so it keeps the previous text across
  // successful calls.
  if (!event.ok) event.failure = handle.lastFailure_ = FailureText(result);
  events_.push_back(event);
  AfterCall(decision);
  return event.ok;
}

bool HostileAdapter::Read(HostileHandle& handle,
                          std::span<std::uint8_t, protocol::kReportSize> report) {
  const std::uint8_t decision = input_.Byte();
  const CallResult result = ResultOf(decision);
  auto& queued = handle.queued_;
  IoEvent event{.kind = IoEvent::Kind::Read, .handle = handle.number_};
  // A successful read with nothing queued is recorded as a failure, "no answer came", rather than
  // waiting.
  if (result == CallResult::Ok && !queued.empty()) {
    event.ok = true;
    event.report = queued.front().report;
    event.origin = queued.front().origin;
    queued.pop_front();
    std::copy(event.report.begin(), event.report.end(), report.begin());
  } else {
    // A failed read may still have scribbled over the buffer.
    std::fill(report.begin(), report.end(), std::uint8_t{0xA5});
    // A failing read drops the oldest answer, while a timing-out read leaves it for the next read.
    if (result == CallResult::Fails && !queued.empty()) queued.pop_front();
    event.failure = handle.lastFailure_ =
        result == CallResult::Ok ? "no answer came" : FailureText(result);
  }
  events_.push_back(event);
  AfterCall(decision);
  return event.ok;
}

void HostileAdapter::Execute(const Report& report, bool answerFromInput) {
  // A report without the lead byte in byte 1 is recorded but has no effect.
  if (report[1] != protocol::kLeadByte) return;
  switch (report[2]) {
    case protocol::kBeginProgramming:
      // Every begin-programming sets the unlock flag anew: a correct unlock value also erases
      // flash to 0xFF, and a wrong one locks.
      unlocked_ = std::equal(protocol::kUnlockValue.begin(), protocol::kUnlockValue.end(),
                             report.begin() + 3);
      if (unlocked_) flash_.fill(0xFF);
      break;
    case protocol::kWrite: {
      // Unpacked here rather than by the engine's byte_order.h: the adapter
      // reads the reports its own way.
      const std::size_t address = std::size_t{report[3]} << 8 | report[4];
      const std::size_t count = report[5];
      // A write takes effect only while unlocked and with 1-56 bytes landing wholly inside flash;
      // address 0x7FFC with count 4, for example, needs kFlashSize of at least 0x8000. Anything
      // else is ignored.
      if (unlocked_ && count >= 1 && count <= 56 && address + count <= kFlashSize)
        std::copy_n(report.begin() + 9, count, flash_.begin() + address);
      break;
    }
    case protocol::kQueryDevice: {
      std::array<std::uint8_t, 16> identity = identity_.bytes;
      // With bit 3 set, the honest identity is replaced by 16 input bytes.
      if (answerFromInput) input_.Fill(std::span(identity));
      Answer(protocol::kQueryDevice, identity);
      break;
    }
    case protocol::kQueryChecksum: {
      // The sum of all flash bytes wraps modulo 2^32 and is sent big-endian.
      const std::uint32_t sum = std::accumulate(flash_.begin(), flash_.end(), std::uint32_t{0});
      std::array<std::uint8_t, 4> checksum{
          static_cast<std::uint8_t>(sum >> 24), static_cast<std::uint8_t>(sum >> 16),
          static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)};
      if (answerFromInput) input_.Fill(std::span(checksum));
      Answer(protocol::kQueryChecksum, checksum);
      break;
    }
    case protocol::kReset:
      // Reset only locks; the flash content stays.
      unlocked_ = false;
      break;
    default:
      break;
  }
}

// Every handle open at the moment receives the answer, as HID handles do.
void HostileAdapter::Answer(std::uint8_t command, std::span<const std::uint8_t> payload) {
  // The payload starts at report byte 1, and byte 0 stays zero.
  QueuedAnswer answer{.origin = {.press = press_, .command = command}};
  std::copy(payload.begin(), payload.end(), answer.report.begin() + 1);
  // Handles that have expired are skipped.
  for (const auto& opened : opened_)
    if (const auto handle = opened.lock()) handle->queued_.push_back(answer);
}

}  // namespace quillon::fuzz
