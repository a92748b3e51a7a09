/*
 * Runs one adapter's firmware update on a dedicated thread that starts in the constructor and is
 * joined in the destructor. The thread drives the engine's update command against this worker's
 * own state and window. It then releases the device and builds a kEnded station event from the
 * outcome. Finally it sets an atomic flag and calls the ended callback. Readers must check Ended()
 * before reading Result().
 */
#include "cli/station/adapter_worker.h"

#include "cli/update_outcome.h"
#include "engine/update_command.h"

namespace quillon::cli {
namespace {

// Success and a reset warning count as updated, and no update needed or a declined downgrade as
// skipped. Every other result counts as failed.
TurnResult TurnOf(UpdateResult result) {
  switch (result) {
    case UpdateResult::kSuccess:
    case UpdateResult::kResetWarning:
      return TurnResult::kUpdated;
    case UpdateResult::kNoUpdateNeeded:
    case UpdateResult::kDowngradeDeclined:
      return TurnResult::kSkipped;
    default:
      break;
  }
  return TurnResult::kFailed;
}

}  // namespace

AdapterWorker::AdapterWorker(std::string port, std::unique_ptr<DeviceHandle> handle,
                             ImageTable images, bool allowDowngrade,
                             std::unique_ptr<SessionRecord> record,
                             std::function<void(const std::string&)> diagnostic,
                             std::function<void()> ended)
    : port_(std::move(port)),
      images_(images),
      record_(std::move(record)),
      onEnded_(std::move(ended)),
      window_(allowDowngrade, std::move(diagnostic)) {
  // The handle is published into the engine state as shared ownership. That lets Run drop it by
  // publishing null.
  state_.device.Publish(std::shared_ptr<DeviceHandle>(std::move(handle)));
  // The start time is taken here, so elapsed includes the thread's startup.
  thread_ = std::thread([this, start = std::chrono::steady_clock::now()] { Run(start); });
}

// Blocks until Run has returned, so destroying a worker mid-update waits for that update.
AdapterWorker::~AdapterWorker() { thread_.join(); }

void AdapterWorker::Run(std::chrono::steady_clock::time_point start) {
  UpdateCommand(state_, window_, images_).OnUpdateFirmware();
  // The handle closes now, not when the station lets go of this object.
  state_.device.Publish(nullptr);
  // If the window recorded no outcome, a default-constructed UpdateOutcome is used.
  const UpdateOutcome outcome = window_.Outcome().value_or(UpdateOutcome{});
  result_ = ResultOf(outcome, std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start));
  if (record_) record_->Outcome(result_.outcome, result_.status, outcome);
  // The release store comes after result_ is written. A reader whose acquire load in Ended() sees
  // true therefore also sees the finished result.
  ended_.store(true, std::memory_order_release);
  onEnded_();
}

StationEvent AdapterWorker::ResultOf(const UpdateOutcome& outcome,
                                     std::chrono::milliseconds elapsed) const {
  StationEvent event;
  event.kind = StationEventKind::kEnded;
  event.port = port_;
  const OutcomeReport report = ReportOf(outcome.result);
  event.outcome = report.name;
  event.status = report.status;
  event.result = TurnOf(outcome.result);
  event.message = window_.LastMessage();
  event.code = outcome.code;
  event.elapsed = elapsed;
  // The identity came if the first command was answered.
  const bool identified =
      outcome.result != UpdateResult::kNoAdapter && outcome.step != UpdateStep::kQueryDevice;
  if (identified) event.versionBefore = state_.identity.Version();
  // After an update, the new version is read from the image unless it is plain. A turn that sent
  // no data keeps the old version. Otherwise versionAfter stays unknown.
  if (event.result == TurnResult::kUpdated) {
    if (!state_.plainImage) event.versionAfter = state_.image[image_offset::kImageVersion];
  } else if (window_.Sent() == 0) {
    // Nothing was programmed: the adapter runs what it ran.
    event.versionAfter = event.versionBefore;
  }
  return event;
}

}  // namespace quillon::cli
