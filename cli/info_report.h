#pragma once
// What quillon-cli info found, as a value: computed once, then printed as
// text or as JSON.

#include <optional>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/exit_status.h"
#include "engine/firmware_image.h"
#include "engine/update_state.h"
#include "tools/intel_hex.h"

namespace quillon::cli {

struct InfoReport {
  // The --image file; the built-in images when there is none.
  std::optional<std::string> imageFile;
  // Each image's header; nothing for a plain image.
  std::vector<std::optional<SignedImageHeader>> images;
  // An Intel HEX file's start address, read and not used: the last image's.
  std::optional<image_tools::StartAddress> ignoredStartAddress;

  enum class Adapter { kNone, kUpdateMode, kNormalMode };
  Adapter adapter = Adapter::kNone;
  std::string adapterPath;
  // An adapter in update mode: its identity, or why it did not answer.
  std::optional<DeviceIdentity> identity;
  std::vector<std::string> diagnostics;
  // No adapter, but a node of one this user may not open; with the advice.
  std::optional<std::string> deniedNode;
  std::string accessAdvice;

  ExitStatus status = ExitStatus::kSuccess;
};

void PrintInfoText(const InfoReport& report, const Console& console);
void PrintInfoJson(const InfoReport& report, const Console& console);

}  // namespace quillon::cli
