/*
 * Plays a SessionRecording back through the HidSystem interface. One shared Script holds the
 * record, a cursor into its operations and the divergences found so far. The system and every
 * ReplayDevice it opens hold that same Script and lock its mutex around each step, so operations
 * are taken in record order whichever device calls. OpenInterface rebuilds the present adapters
 * from the presence changes recorded before the next operation. Each device answers writes, reads
 * and string requests by taking the next operation, which must be of the matching kind.
 */
#include "sim/replay/replay_hid_system.h"

#include <algorithm>
#include <thread>

namespace quillon::sim {

using Kind = RecordedOperation::Kind;

struct ReplayHidSystem::Script {
  explicit Script(SessionRecording played) : recording(std::move(played)) {}

  // The adapters present where the record stands now, in order of arrival.
  std::vector<RecordedPresence> Present() const {
    // Only presence changes recorded before the next operation count; once every operation is
    // taken, all of them do. Example: presenceBefore 2 on the next operation replays presence[0]
    // and presence[1].
    const std::size_t changes = next < recording.operations.size()
                                    ? recording.operations[next].presenceBefore
                                    : recording.presence.size();
    std::vector<RecordedPresence> present;
    for (std::size_t i = 0; i < changes; ++i) {
      const RecordedPresence& change = recording.presence[i];
      // A later change for the same path and ids replaces the earlier entry, so a removal drops
      // the adapter and a new arrival moves it to the end of the order.
      std::erase_if(present, [&](const RecordedPresence& p) {
        return p.path == change.path && p.ids == change.ids;
      });
      if (change.arrival) present.push_back(change);
    }
    return present;
  }

  // The next recorded operation if it is of `kind`; null (and a divergence
  // told) when the record holds another one or none.
  const RecordedOperation* Take(Kind kind, const char* call) {
    // Neither failure advances `next`, so the following call is still compared with the same
    // recorded operation.
    if (next == recording.operations.size()) {
      Diverge(std::string(call) + " after the end of the record");
      return nullptr;
    }
    const RecordedOperation& recorded = recording.operations[next];
    if (recorded.kind != kind) {
      Diverge(std::string(call) + " where the record holds another call");
      return nullptr;
    }
    ++next;
    return &recorded;
  }

  void Diverge(const std::string& what) {
    // Numbers the operation at the cursor from 1, as it stands when the divergence is told.
    divergences.push_back("operation " + std::to_string(next + 1) + ": " + what);
  }

  const SessionRecording recording;
  // Mutable so that the const queries Divergences and OperationsLeft can lock it.
  mutable std::mutex mutex;
  std::size_t next = 0;
  std::vector<std::string> divergences;
};

namespace {

class ReplayDevice final : public HidDevice {
 public:
  ReplayDevice(std::shared_ptr<ReplayHidSystem::Script> script, RecordedPresence shown)
      : script_(std::move(script)), shown_(std::move(shown)) {}

  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) override {
    std::lock_guard lock(script_->mutex);
    const RecordedOperation* recorded = script_->Take(Kind::kWrite, "a report write");
    if (!recorded) return false;
    // Other bytes are told, yet the operation is still consumed and its recorded result returned.
    if (!std::equal(report.begin(), report.end(), recorded->report.begin()))
      script_->Diverge("a report write with other bytes than the recorded one");
    return recorded->ok;
  }
  bool ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) override {
    std::lock_guard lock(script_->mutex);
    const RecordedOperation* recorded = script_->Take(Kind::kRead, "a report read");
    // A read recorded as failed leaves the caller's buffer untouched.
    if (!recorded || !recorded->ok) return false;
    std::ranges::copy(recorded->report, report.begin());
    return true;
  }
  bool GetAttributes(HidAttributes& attributes) override {
    // The ids come from the presence shown when the device was opened. This takes no operation and
    // no lock, since shown_ never changes.
    attributes = shown_.ids;
    return true;
  }
  bool GetIndexedString(std::uint8_t index, std::span<std::uint8_t> buffer) override {
    std::lock_guard lock(script_->mutex);
    const RecordedOperation* recorded = script_->Take(Kind::kString, "a string request");
    if (!recorded) return false;
    // A mismatch is told, but the operation is consumed and its recorded result returned all the
    // same.
    if (recorded->index != index || recorded->length != buffer.size())
      script_->Diverge("a string request for another index or length than the recorded one");
    // The record keeps whether the request was answered, not the string.
    std::ranges::fill(buffer, 0);
    return recorded->ok;
  }
  std::string_view Path() const override { return shown_.path; }

 private:
  const std::shared_ptr<ReplayHidSystem::Script> script_;
  const RecordedPresence shown_;
};

}  // namespace

ReplayHidSystem::ReplayHidSystem(SessionRecording recording)
    : script_(std::make_shared<Script>(std::move(recording))) {}

ReplayHidSystem::~ReplayHidSystem() = default;

std::unique_ptr<HidDevice> ReplayHidSystem::OpenInterface(unsigned index) {
  std::lock_guard lock(script_->mutex);
  const std::vector<RecordedPresence> present = script_->Present();
  // The index counts adapters present now, in arrival order. Opening takes no operation from the
  // record.
  if (index >= present.size()) return nullptr;
  return std::make_unique<ReplayDevice>(script_, present[index]);
}

void ReplayHidSystem::Sleep(std::chrono::milliseconds duration) {
  // A real wait; nothing that is played back depends on it.
  std::this_thread::sleep_for(duration);
}

std::vector<std::string> ReplayHidSystem::Divergences() const {
  std::lock_guard lock(script_->mutex);
  return script_->divergences;
}

std::size_t ReplayHidSystem::OperationsLeft() const {
  std::lock_guard lock(script_->mutex);
  // Take advances `next` only while it is below the operation count, so this never underflows.
  return script_->recording.operations.size() - script_->next;
}

}  // namespace quillon::sim
