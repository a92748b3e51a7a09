#include "cli/station/station_run.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "cli/interruption.h"
#include "cli/record_file.h"
#include "cli/refusal.h"
#include "cli/session_record.h"
#include "cli/station/adapter_worker.h"
#include "cli/station/port_book.h"
#include "cli/station/recorded_handle.h"
#include "cli/station/station_display.h"
#include "discovery/adapter_identity.h"
#include "discovery/normal_mode_request.h"

namespace quillon::cli {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How often the station walks the present interfaces.
constexpr auto kWalkPause = 100ms;
// How long a port stays empty after its adapter's turn before the next
// adapter plugged in there is updated: longer than an adapter's own
// restart after its reset takes, shorter than unplugging one and plugging
// in another.
constexpr auto kEmptyPortTime = 3s;

// One interface of an adapter that a walk found, still open.
struct Found {
  std::string port;
  HidAttributes ids;
  bool updateMode = false;
  std::unique_ptr<HidDevice> device;
};

// A port's name as part of a file name: what is not a letter, a digit, a
// dot or a dash is an underscore, so that the system's text cannot reach
// another folder.
std::string FileNameOf(const std::string& port) {
  std::string name = port;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
  return name;
}

class StationRun {
 public:
  StationRun(const CliOptions& options, Platform& platform, const Console& console,
             ImageTable images)
      : options_(options),
        hid_(platform.Hid()),
        images_(images),
        book_(kEmptyPortTime),
        display_(console, options.json, [this] { return InProgress(); }) {}

  ExitStatus Run() {
    StationEvent listening = EventOn(StationEventKind::kListening);
    listening.ports = options_.ports;
    display_.Post(listening);
    // The last moment an adapter was in its turn or waiting for it.
    Clock::time_point lastBusy = Clock::now();
    bool stopping = false;
    for (;;) {
      if (interruption::Requested() && !stopping) {
        stopping = true;
        display_.Post(EventOn(StationEventKind::kStopping));
      }
      const bool counted = options_.count && started_ >= *options_.count;
      const bool mayStart = !stopping && !counted;
      Walk(mayStart);
      CollectEnded();
      const Clock::time_point now = Clock::now();
      for (std::string& port : book_.TakeFreed())
        display_.Post(EventOn(StationEventKind::kFreed, std::move(port)));

      const bool busy = !workers_.empty();
      if (!busy && (stopping || counted)) break;
      if (busy || book_.Waiting() > 0) lastBusy = now;
      if (options_.idle && now - lastBusy >= *options_.idle) break;
      WaitForNextWalk();
    }
    StationEvent summary = EventOn(StationEventKind::kSummary);
    summary.updated = updated_;
    summary.failed = failed_;
    summary.skipped = skipped_;
    summary.status = status_;
    display_.Post(summary);
    return status_;
  }

 private:
  // One walk of the present interfaces: each port's interfaces handed to
  // the book, and what it decides carried out.
  void Walk(bool mayStart) {
    std::vector<Found> found;
    for (unsigned index = 0;; ++index) {
      std::unique_ptr<HidDevice> device = hid_.OpenInterface(index);
      if (!device) break;
      Found one;
      if (!device->GetAttributes(one.ids)) continue;
      one.updateMode = IsUpdateMode(one.ids);
      if (!one.updateMode && !IsNormalMode(one.ids)) continue;
      // An adapter whose port the system cannot tell is never touched: it
      // could not be told apart from the one before it.
      one.port = std::string(device->Port());
      if (one.port.empty() || !Chosen(one.port)) continue;
      one.device = std::move(device);
      found.push_back(std::move(one));
    }
    std::vector<PortSighting> seen;
    for (const Found& one : found) seen.push_back({one.port, one.updateMode});
    for (const PortDecision& decision : book_.Walked(seen, Clock::now(), mayStart)) {
      // The last interface of the mode wanted, as the scanner picks it.
      const auto last = std::find_if(found.rbegin(), found.rend(), [&](const Found& one) {
        return one.port == decision.port &&
               one.updateMode == (decision.action == PortAction::kUpdate);
      });
      if (decision.action == PortAction::kUpdate) {
        Start(std::move(*last));
      } else if (decision.action == PortAction::kAskNormalMode) {
        SendNormalModeRequest(hid_, *last->device);
        display_.Post(EventOn(StationEventKind::kNormalModeRequest, decision.port));
      }
    }
  }

  bool Chosen(const std::string& port) const {
    return options_.ports.empty() ||
           std::ranges::find(options_.ports, port) != options_.ports.end();
  }

  void Start(Found found) {
    ++started_;
    std::unique_ptr<SessionRecord> record = OpenRecord(found);
    std::unique_ptr<DeviceHandle> handle = std::move(found.device);
    if (record) handle = std::make_unique<RecordedHandle>(std::move(handle), *record);
    display_.Post(EventOn(StationEventKind::kStarted, found.port));
    const std::string port = found.port;
    std::lock_guard lock(mutex_);
    workers_.push_back(std::make_unique<AdapterWorker>(
        found.port, std::move(handle), images_, options_.allowDowngrade, std::move(record),
        [this, port](const std::string& line) {
          if (options_.verbose) Diagnose(port, line);
        },
        [this] {
          {
            std::lock_guard lock(mutex_);
            ++endedCount_;
          }
          workerEnded_.notify_all();
        }));
  }

  // The adapter's own record in the --record folder, "<port>-<n>.jsonl"
  // for its port's nth adapter; none when it cannot be made (said as a
  // diagnostic: the update goes on).
  std::unique_ptr<SessionRecord> OpenRecord(const Found& found) {
    if (!options_.recordPath) return nullptr;
    const int number = ++recordsPerPort_[found.port];
    const std::string path = (std::filesystem::path(*options_.recordPath) /
                              (FileNameOf(found.port) + "-" + std::to_string(number) + ".jsonl"))
                                 .string();
    int error = 0;
    std::FILE* file = CreateRecordFile(path, options_.force, error);
    if (!file) {
      Diagnose(found.port, "cannot write the record " + path + ": " + std::strerror(error));
      return nullptr;
    }
    auto record = std::make_unique<SessionRecord>(file, options_.imagePath.value_or("built-in"));
    record->Arrival(std::string(found.device->Path()), found.ids, true);
    return record;
  }

  void Diagnose(const std::string& port, const std::string& line) {
    StationEvent event = EventOn(StationEventKind::kDiagnostic, port);
    event.line = line;
    display_.Post(std::move(event));
  }

  void CollectEnded() {
    std::vector<std::unique_ptr<AdapterWorker>> ended;
    {
      std::lock_guard lock(mutex_);
      for (auto it = workers_.begin(); it != workers_.end();) {
        if ((*it)->Ended()) {
          ended.push_back(std::move(*it));
          it = workers_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (const std::unique_ptr<AdapterWorker>& worker : ended) {
      const StationEvent& result = worker->Result();
      book_.Ended(worker->Port(), Clock::now());
      switch (result.result) {
        case TurnResult::kUpdated:
          ++updated_;
          break;
        case TurnResult::kSkipped:
          ++skipped_;
          break;
        case TurnResult::kFailed:
          ++failed_;
          break;
      }
      const bool well =
          result.result == TurnResult::kSkipped || result.status == ExitStatus::kSuccess;
      if (!well && status_ == ExitStatus::kSuccess) status_ = result.status;
      display_.Post(result);
    }
  }

  // The walk's pause, cut short when an update ends.
  void WaitForNextWalk() {
    std::unique_lock lock(mutex_);
    const unsigned seen = endedCount_;
    workerEnded_.wait_for(lock, kWalkPause, [&] { return endedCount_ != seen; });
  }

  std::vector<AdapterProgress> InProgress() {
    std::lock_guard lock(mutex_);
    std::vector<AdapterProgress> progress;
    for (const std::unique_ptr<AdapterWorker>& worker : workers_)
      if (!worker->Ended()) progress.push_back({worker->Port(), worker->Sent(), worker->Total()});
    return progress;
  }

  const CliOptions& options_;
  HidSystem& hid_;
  const ImageTable images_;
  PortBook book_;
  std::map<std::string, int> recordsPerPort_;
  int started_ = 0;
  int updated_ = 0;
  int failed_ = 0;
  int skipped_ = 0;
  ExitStatus status_ = ExitStatus::kSuccess;

  std::mutex mutex_;
  std::condition_variable workerEnded_;
  unsigned endedCount_ = 0;
  std::list<std::unique_ptr<AdapterWorker>> workers_;
  // Last: it writes the events posted until it goes, and reads the
  // workers for its live line.
  StationDisplay display_;
};

}  // namespace

ExitStatus RunStation(const CliOptions& options, Platform& platform, const Console& console,
                      ImageTable images) {
  if (options.imagePath && !HasSignature(images.front()) &&
      options.downgrade != DowngradeAnswer::kYes)
    return ReportRefusal(options, console, ExitStatus::kNoUpdateNeeded, "plain-image-declined",
                         "the image " + *options.imagePath +
                             " is plain: it is programmed without any check against the "
                             "adapter; --yes programs it on every adapter; nothing was changed");
  if (options.recordPath) {
    std::error_code error;
    if (!std::filesystem::is_directory(*options.recordPath, error))
      return ReportRefusal(
          options, console, ExitStatus::kRecordNotWritten, "record-not-written",
          "cannot write records into " + *options.recordPath + ": it is not a folder");
  }
  interruption::Install();
  return StationRun(options, platform, console, images).Run();
}

}  // namespace quillon::cli
