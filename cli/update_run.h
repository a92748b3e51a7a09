#pragma once
// quillon-cli update: wait for the adapter (asking a normal-mode adapter to
// restart in update mode on the way), then run the "Update Firmware" command
// on it with the console as its window.

#include <functional>

#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/console_window.h"
#include "cli/exit_status.h"
#include "cli/observed_hid_system.h"
#include "cli/platform.h"
#include "cli/progress.h"
#include "engine/firmware_image.h"
#include "engine/update_state.h"

namespace quillon::cli {

// Reports from begin-programming to the last body write.
int ProgrammingReports(bool plainImage);

// Counts the programming reports as they reach the adapter and shows them;
// tells when the reset command has gone out.
class ReportWatcher final : public DeviceWatcher {
 public:
  ReportWatcher(const UpdateState& state, ProgressDisplay* progress, std::function<void()> onReset)
      : state_(state), progress_(progress), onReset_(std::move(onReset)) {}

  void ReportSent(std::span<const std::uint8_t, protocol::kReportSize> report) override;
  int ProgrammingReportsSent() const { return sent_; }

 private:
  const UpdateState& state_;
  ProgressDisplay* const progress_;
  const std::function<void()> onReset_;
  int sent_ = 0;  // touched only by the engine's thread
};

// The exit status.
ExitStatus RunUpdate(const CliOptions& options, Platform& platform, const Console& console,
                     ImageTable images);

}  // namespace quillon::cli
