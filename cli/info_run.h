#pragma once
// quillon-cli info: the built-in image's header fields and, when an adapter
// in update mode is present, its identity, without programming anything.

#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/platform.h"
#include "engine/firmware_image.h"
#include "tools/intel_hex.h"

namespace quillon::cli {

// `ignoredStartAddress`: the --image file's, when it is Intel HEX with one.
ExitStatus RunInfo(const CliOptions& options, Platform& platform, const Console& console,
                   ImageTable images,
                   const std::optional<image_tools::StartAddress>& ignoredStartAddress);

}  // namespace quillon::cli
