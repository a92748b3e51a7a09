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
#include "engine/firmware_image.h"

namespace quillon::cli {

// Tells when the reset command has gone out to the adapter.
class ResetWatcher final : public DeviceWatcher {
 public:
  explicit ResetWatcher(std::function<void()> onReset) : onReset_(std::move(onReset)) {}

  void ReportSent(std::span<const std::uint8_t, protocol::kReportSize> report) override;

 private:
  const std::function<void()> onReset_;
};

// The exit status.
ExitStatus RunUpdate(const CliOptions& options, Platform& platform, const Console& console,
                     ImageTable images);

}  // namespace quillon::cli
