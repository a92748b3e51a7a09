#include "cli/update_run.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include "cli/interruption.h"
#include "cli/record_file.h"
#include "cli/recorded_hid_system.h"
#include "cli/refusal.h"
#include "cli/session_record.h"
#include "cli/update_report.h"
#include "cli/watched_hid_system.h"
#include "discovery/device_scanner.h"
#include "engine/update_command.h"
#include "text/hex.h"

namespace quillon::cli {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A node the user may not open only counts once it stays so: udev gives a
// node that has just appeared its permissions a moment later.
constexpr auto kAccessSettleTime = 2s;
// How often the wait looks at Ctrl-C and denied nodes.
constexpr auto kWaitSlice = 50ms;

enum class WaitResult { kFound, kNoAdapter, kNoAccess, kInterrupted };

// Runs the scanner on a thread of its own for as long as the object lives,
// as the window program does.
class RunningScanner {
 public:
  RunningScanner(UpdateState& state, HidSystem& hid, UpdateButton& button)
      : state_(state), scanner_(state, hid, button) {
    state_.runFlag = true;
    thread_ = std::thread([this] { scanner_.Run(); });
  }
  RunningScanner(const RunningScanner&) = delete;
  RunningScanner& operator=(const RunningScanner&) = delete;
  // The cycle that is running ends first.
  ~RunningScanner() {
    state_.runFlag = false;
    thread_.join();
  }

 private:
  UpdateState& state_;
  DeviceScanner scanner_;
  std::thread thread_;
};

class UpdateRun {
 public:
  UpdateRun(const CliOptions& options, Platform& platform, const Console& console,
            ImageTable images, SessionRecord* record)
      : options_(options),
        platform_(platform),
        console_(console),
        images_(images),
        display_(console),
        window_(console, options, &display_),
        record_(record),
        recorded_(record ? std::make_unique<RecordedHidSystem>(platform.Hid(), *record) : nullptr),
        hid_(recorded_ ? *recorded_ : platform.Hid()) {
    window_.OnResetSent([this] {
      // The adapter restarts now: the scanner has nothing left to do.
      hid_.LeaveAdapterAlone();
      state_.runFlag = false;
    });
  }

  ExitStatus Run() {
    if (!PlainImageConfirmed()) {
      Complain("the plain image was not programmed; nothing was changed");
      return Finish(RunOutcome::kPlainImageDeclined);
    }
    Say("Looking for the adapter (up to " + std::to_string(options_.wait.count()) + " s)...");
    RunOutcome outcome;
    {
      RunningScanner scanner(state_, hid_, window_);
      const WaitResult found = WaitForAdapter();
      outcome = found == WaitResult::kFound ? Update() : WaitFailed(found);
    }
    return Finish(outcome);
  }

 private:
  // Never while programming: after what the display still has, so that the
  // lines keep their order with the window's messages and answers.
  void Say(const std::string& line) {
    if (options_.json) return;
    display_.CatchUp();
    std::fprintf(console_.out, "%s\n", line.c_str());
    std::fflush(console_.out);
  }
  void Complain(const std::string& text) {
    if (!error_.empty()) error_ += '\n';
    error_ += text;
    if (options_.json) return;
    display_.CatchUp();
    std::fprintf(console_.err, "quillon-cli: %s\n", text.c_str());
    std::fflush(console_.err);
  }

  // The outcome goes last into the record, once the scanner has stopped.
  ExitStatus Finish(RunOutcome outcome) {
    if (record_) {
      record_->Outcome(outcome, window_.Outcome());
      if (const std::string why = record_->WriteError(); !why.empty())
        Complain("the record " + *options_.recordPath + " is not whole: " + why);
    }
    if (options_.json) {
      std::fprintf(console_.out, "%s\n", UpdateJson(Summary(outcome)).Text().c_str());
      std::fflush(console_.out);
    }
    return Describe(outcome).status;
  }

  // A plain image chosen by the user goes in without any check against the
  // adapter, so the user says yes to it first.
  bool PlainImageConfirmed() {
    if (!options_.imagePath || HasSignature(images_.front())) return true;
    return window_.Confirm("The image " + *options_.imagePath +
                           " is plain: it has no header, and it is programmed without any check "
                           "against the adapter.\nProgram it? ") == PromptAnswer::Yes;
  }

  WaitResult WaitForAdapter() {
    const Clock::time_point deadline = Clock::now() + options_.wait;
    bool lookedOnce = false;
    bool toldNormalMode = false;
    // Since when the adapter's nodes may not be opened, when they may not.
    bool denied = false;
    Clock::time_point deniedSince{};
    for (;;) {
      if (interruption::Requested()) return WaitResult::kInterrupted;
      if (const std::optional<bool> set = window_.WaitForButtonSet(kWaitSlice)) {
        lookedOnce = true;
        if (*set) return WaitResult::kFound;
      }
      if (hid_.NormalModeRequestSent() && !toldNormalMode) {
        toldNormalMode = true;
        Say("The adapter is in normal mode: asked it to restart in update mode.");
      }
      const Clock::time_point now = Clock::now();
      const bool deniedNow = !platform_.DeniedNodes().empty();
      if (deniedNow && !denied) deniedSince = now;
      denied = deniedNow;
      if (denied && now - deniedSince >= kAccessSettleTime) return WaitResult::kNoAccess;
      if (lookedOnce && now >= deadline)
        return denied ? WaitResult::kNoAccess : WaitResult::kNoAdapter;
    }
  }

  RunOutcome WaitFailed(WaitResult result) {
    switch (result) {
      case WaitResult::kNoAccess:
        for (const DeniedNode& denied : platform_.DeniedNodes()) {
          deniedNodes_.push_back(denied.node);
          Complain("cannot open " + denied.node + " (the adapter, " +
                   text::LowerHex(denied.ids.vendorId, 4) + ":" +
                   text::LowerHex(denied.ids.productId, 4) + "): permission denied");
        }
        if (deniedNodes_.empty())
          Complain("cannot open the adapter's device node: permission denied");
        Complain(platform_.AccessAdvice());
        return RunOutcome::kNoAccess;
      case WaitResult::kInterrupted:
        Complain("interrupted while waiting for the adapter; nothing was changed");
        return RunOutcome::kInterrupted;
      case WaitResult::kNoAdapter:
      case WaitResult::kFound:
        break;
    }
    Complain("no adapter found within " + std::to_string(options_.wait.count()) + " s" +
             (hid_.NormalModeRequestSent()
                  ? ": it was asked to restart in update mode but did not come back"
                  : ""));
    return RunOutcome::kNoAdapter;
  }

  RunOutcome Update() {
    interruption::BeginUpdate();
    // A Ctrl-C that came just before: nothing has been sent yet.
    if (interruption::Requested()) {
      interruption::EndUpdate();
      return WaitFailed(WaitResult::kInterrupted);
    }
    Say("Found the adapter in update mode at " + hid_.AdapterPath() + ".");
    UpdateCommand command(state_, window_, images_);
    command.OnUpdateFirmware();
    // The outcome's line and what follows come after all the display had.
    display_.CatchUp();
    interruption::EndUpdate();
    return OutcomeOf(window_.Outcome().value().result);
  }

  UpdateReport Summary(RunOutcome outcome) const {
    return {.outcome = outcome,
            .engine = window_.Outcome(),
            .adapterPath = hid_.AdapterPath(),
            .normalModeRequest = hid_.NormalModeRequestSent(),
            .progress = window_.Progress(),
            .messages = window_.Messages(),
            .deniedNodes = deniedNodes_,
            .error = error_,
            .diagnostics = window_.Diagnostics()};
  }

  const CliOptions& options_;
  Platform& platform_;
  const Console& console_;
  const ImageTable images_;
  UpdateState state_;
  ConsoleDisplay display_;
  ConsoleWindow window_;
  SessionRecord* const record_;
  // Under the watch, so that what the watch holds back is not recorded.
  const std::unique_ptr<RecordedHidSystem> recorded_;
  WatchedHidSystem hid_;
  std::vector<std::string> deniedNodes_;
  std::string error_;
};

}  // namespace

ExitStatus RunUpdate(const CliOptions& options, Platform& platform, const Console& console,
                     ImageTable images) {
  std::unique_ptr<SessionRecord> record;
  if (options.recordPath) {
    const std::string& path = *options.recordPath;
    int error = 0;
    std::FILE* file = CreateRecordFile(path, options.force, error);
    if (!file)
      return ReportRefusal(options, console, RunOutcome::kRecordNotWritten,
                           "cannot write the record " + path + ": " + std::strerror(error) +
                               (error == EEXIST ? " (--force replaces it)" : ""));
    record = std::make_unique<SessionRecord>(file, options.imagePath.value_or("built-in"));
  }
  return UpdateRun(options, platform, console, images, record.get()).Run();
}

}  // namespace quillon::cli
