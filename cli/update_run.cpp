#include "cli/update_run.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include "cli/interruption.h"
#include "cli/json_writer.h"
#include "cli/record_file.h"
#include "cli/refusal.h"
#include "cli/session_record.h"
#include "cli/update_outcome.h"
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
        watcher_([this] {
          // The adapter restarts now: the scanner has nothing left to do.
          hid_.LeaveAdapterAlone();
          state_.runFlag = false;
        }),
        record_(record),
        hid_(platform.Hid(), watcher_, record) {}

  ExitStatus Run() {
    if (!PlainImageConfirmed()) {
      Complain("the plain image was not programmed; nothing was changed");
      return Finish(ExitStatus::kNoUpdateNeeded, "plain-image-declined");
    }
    Say("Looking for the adapter (up to " + std::to_string(options_.wait.count()) + " s)...");
    ExitStatus status;
    {
      RunningScanner scanner(state_, hid_, window_);
      const WaitResult found = WaitForAdapter();
      status = found == WaitResult::kFound ? Update() : Report(found);
    }
    const std::optional<UpdateOutcome> outcome = window_.Outcome();
    return Finish(status, outcome ? ReportOf(outcome->result).name : OutcomeName(status));
  }

 private:
  void Say(const std::string& line) {
    if (options_.json) return;
    std::fprintf(console_.out, "%s\n", line.c_str());
    std::fflush(console_.out);
  }
  void Complain(const std::string& text) {
    if (!error_.empty()) error_ += '\n';
    error_ += text;
    if (options_.json) return;
    std::fprintf(console_.err, "quillon-cli: %s\n", text.c_str());
    std::fflush(console_.err);
  }

  // The outcome goes last into the record, once the scanner has stopped.
  ExitStatus Finish(ExitStatus status, const char* name) {
    if (record_) {
      record_->Outcome(name, status, window_.Outcome());
      if (const std::string why = record_->WriteError(); !why.empty())
        Complain("the record " + *options_.recordPath + " is not whole: " + why);
    }
    if (options_.json) PrintJson(status, name);
    return status;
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

  ExitStatus Report(WaitResult result) {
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
        return ExitStatus::kNoAccess;
      case WaitResult::kInterrupted:
        Complain("interrupted while waiting for the adapter; nothing was changed");
        return ExitStatus::kInterrupted;
      case WaitResult::kNoAdapter:
      case WaitResult::kFound:
        break;
    }
    Complain("no adapter found within " + std::to_string(options_.wait.count()) + " s" +
             (hid_.NormalModeRequestSent()
                  ? ": it was asked to restart in update mode but did not come back"
                  : ""));
    return ExitStatus::kNoAdapter;
  }

  ExitStatus Update() {
    interruption::BeginUpdate();
    // A Ctrl-C that came just before: nothing has been sent yet.
    if (interruption::Requested()) {
      interruption::EndUpdate();
      return Report(WaitResult::kInterrupted);
    }
    Say("Found the adapter in update mode at " + hid_.AdapterPath() + ".");
    UpdateCommand command(state_, window_, images_);
    command.OnUpdateFirmware();
    // The outcome's line and what follows come after all the display had.
    display_.CatchUp();
    interruption::EndUpdate();
    return ReportOf(window_.Outcome().value().result).status;
  }

  void PrintJson(ExitStatus status, const char* name) const {
    JsonObject result;
    result.Add("command", "update");
    result.Add("outcome", name);
    const std::optional<UpdateOutcome> outcome = window_.Outcome();
    result.Add("status", ToInt(status));
    if (outcome && outcome->code) result.Add("code", text::HexValue(outcome->code, 8));
    const std::string path = hid_.AdapterPath();
    if (path.empty())
      result.AddNull("adapter");
    else
      result.Add("adapter", path);
    result.Add("normalModeRequest", hid_.NormalModeRequestSent());
    const ProgrammingProgress progress = window_.Progress();
    result.Add("reportsSent", progress.sent);
    // Known once programming has started: the image decides.
    if (progress.sent > 0) result.Add("reportsToSend", progress.total);
    if (outcome && outcome->failedChecksumQueries > 0)
      result.Add("failedChecksumQueries", outcome->failedChecksumQueries);
    std::vector<JsonObject> messages;
    for (const ShownMessage& shown : window_.Messages()) {
      JsonObject message;
      message.Add("caption", shown.caption).Add("text", shown.text);
      if (shown.answer) message.Add("answer", *shown.answer == PromptAnswer::Yes ? "yes" : "no");
      messages.push_back(message);
    }
    result.Add("messages", messages);
    if (!deniedNodes_.empty()) result.Add("deniedNodes", deniedNodes_);
    if (!error_.empty()) result.Add("error", error_);
    result.Add("diagnostics", window_.Diagnostics());
    std::fprintf(console_.out, "%s\n", result.Text().c_str());
    std::fflush(console_.out);
  }

  static const char* OutcomeName(ExitStatus status) {
    switch (status) {
      case ExitStatus::kNoAdapter:
        return "no-adapter";
      case ExitStatus::kNoAccess:
        return "no-access";
      case ExitStatus::kInterrupted:
        return "interrupted";
      default:
        return "device-error";
    }
  }

  const CliOptions& options_;
  Platform& platform_;
  const Console& console_;
  const ImageTable images_;
  UpdateState state_;
  ConsoleDisplay display_;
  ConsoleWindow window_;
  ResetWatcher watcher_;
  SessionRecord* const record_;
  ObservedHidSystem hid_;
  std::vector<std::string> deniedNodes_;
  std::string error_;
};

}  // namespace

void ResetWatcher::ReportSent(std::span<const std::uint8_t, protocol::kReportSize> report) {
  if (report[1] == protocol::kLeadByte && report[2] == protocol::kReset) onReset_();
}

ExitStatus RunUpdate(const CliOptions& options, Platform& platform, const Console& console,
                     ImageTable images) {
  std::unique_ptr<SessionRecord> record;
  if (options.recordPath) {
    const std::string& path = *options.recordPath;
    int error = 0;
    std::FILE* file = CreateRecordFile(path, options.force, error);
    if (!file)
      return ReportRefusal(options, console, ExitStatus::kRecordNotWritten, "record-not-written",
                           "cannot write the record " + path + ": " + std::strerror(error) +
                               (error == EEXIST ? " (--force replaces it)" : ""));
    record = std::make_unique<SessionRecord>(file, options.imagePath.value_or("built-in"));
  }
  return UpdateRun(options, platform, console, images, record.get()).Run();
}

}  // namespace quillon::cli
