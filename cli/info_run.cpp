#include "cli/info_run.h"

#include <algorithm>

#include "cli/adapter_listing.h"
#include "cli/console_window.h"
#include "cli/info_report.h"
#include "engine/device_commands.h"
#include "engine/image_description.h"

namespace quillon::cli {
namespace {

InfoReport Inspect(const CliOptions& options, Platform& platform, const Console& console,
                   ImageTable images) {
  InfoReport report;
  report.imageFile = options.imagePath;
  for (const FirmwareImage& image : images) {
    const ImageDescription description = DescribeImage(image);
    report.images.push_back(
        description.signedFields ? std::optional(description.signedFields->header) : std::nullopt);
  }

  const std::vector<PresentAdapter> adapters = PresentAdapters(platform.Hid());
  const auto updateMode =
      std::ranges::find_if(adapters, [](const PresentAdapter& a) { return a.device != nullptr; });
  if (updateMode != adapters.end()) {
    report.adapter = InfoReport::Adapter::kUpdateMode;
    report.adapterPath = updateMode->path;
    // The query-device command alone: it changes nothing on the adapter.
    UpdateState state;
    ConsoleWindow window(console, options);
    DeviceCommands commands(state, window, &window);
    state.device.Publish(updateMode->device);
    if (commands.QueryDevice()) {
      report.identity = state.identity;
    } else {
      report.diagnostics = window.Diagnostics();
      report.status = ExitStatus::kDeviceError;
    }
  } else if (!adapters.empty()) {
    report.adapter = InfoReport::Adapter::kNormalMode;
    report.adapterPath = adapters.front().path;
  } else if (const std::vector<DeniedNode> denied = platform.DeniedNodes(); !denied.empty()) {
    report.deniedNode = denied.front().node;
    report.accessAdvice = platform.AccessAdvice();
    report.status = ExitStatus::kNoAccess;
  }
  return report;
}

}  // namespace

ExitStatus RunInfo(const CliOptions& options, Platform& platform, const Console& console,
                   ImageTable images,
                   const std::optional<image_tools::StartAddress>& ignoredStartAddress) {
  InfoReport report = Inspect(options, platform, console, images);
  report.ignoredStartAddress = ignoredStartAddress;
  if (options.json)
    PrintInfoJson(report, console);
  else
    PrintInfoText(report, console);
  return report.status;
}

}  // namespace quillon::cli
