// quillon-cli: the adapter's firmware update from the command line, with the
// same engine and scanner as the window program.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/image_file.h"
#include "cli/info_run.h"
#include "cli/interruption.h"
#include "cli/list_run.h"
#include "cli/refusal.h"
#include "cli/platform.h"
#include "cli/update_run.h"
#include "cli/usage.h"
#include "engine/firmware_image.h"

int main(int argc, char** argv) {
  using namespace quillon::cli;
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const Console console = StandardConsole();
  std::string error;
  const std::optional<CliOptions> options = ParseCommandLine(arguments, error);
  if (!options) {
    std::fprintf(stderr, "quillon-cli: %s (see quillon-cli --help)\n", error.c_str());
    return ToInt(ExitStatus::kUsage);
  }

  switch (options->command) {
    case Command::kHelp:
      std::fputs(UsageText().c_str(), stdout);
      return ToInt(ExitStatus::kSuccess);
    case Command::kVersion:
      std::printf("quillon-cli %s\n", QUILLON_VERSION);
      return ToInt(ExitStatus::kSuccess);
    default:
      break;
  }

  // An image file is checked before anything else: bad input never
  // reaches the adapter.
  const quillon::ImageTable builtIn = quillon::BuiltInImages();
  quillon::ImageTable images = builtIn;
  ImageFile chosen;
  if (options->imagePath) {
    chosen = LoadImageFile(*options->imagePath, builtIn);
    if (!chosen.image)
      return ToInt(ReportRefusal(*options, console, chosen.status, chosen.outcome, chosen.error));
    images = quillon::ImageTable(chosen.image.get(), 1);
  }

  const std::unique_ptr<Platform> platform = OpenPlatform();
  switch (options->command) {
    case Command::kUpdate:
      // list and info change nothing: Ctrl-C ends them as it ends any program.
      interruption::Install();
      return ToInt(RunUpdate(*options, *platform, console, images));
    case Command::kList:
      return ToInt(RunList(*options, *platform, console));
    default:
      return ToInt(RunInfo(*options, *platform, console, images, chosen.ignoredStartAddress));
  }
}
