#include "cli/update_outcome.h"

#include <cstdio>

namespace quillon::cli {
namespace {

// The messages' own texts, as the engine shows them.
constexpr std::string_view kCodePrefix = "Error code:0x";
constexpr std::string_view kDifferentProduct = "It's a different product";
// Codes 0x7000xxxx come from the image check: the adapter refuses the image.
constexpr unsigned kImageCheckCodes = 0x70000000;

std::optional<unsigned> CodeIn(const std::string& text) {
  if (!text.starts_with(kCodePrefix)) return std::nullopt;
  unsigned code = 0;
  if (std::sscanf(text.c_str() + kCodePrefix.size(), "%8x", &code) != 1) return std::nullopt;
  return code;
}

}  // namespace

UpdateOutcome OutcomeOf(const std::vector<ShownMessage>& messages) {
  if (messages.empty()) return {};
  const ShownMessage& last = messages.back();
  UpdateOutcome outcome;
  const std::optional<unsigned> code = CodeIn(last.text);
  if (code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", *code);
    outcome.code = text;
  }

  if (last.answer == PromptAnswer::No) {
    // The user kept the newer firmware: nothing was changed.
    outcome.status = ExitStatus::kNoUpdateNeeded;
    outcome.name = "downgrade-declined";
  } else if (last.caption == "OK") {
    outcome.status = ExitStatus::kSuccess;
    outcome.name = "success";
  } else if (last.caption == "WARNING") {
    outcome.status = ExitStatus::kResetWarning;
    outcome.name = "reset-warning";
  } else if (last.caption == "INFO") {
    outcome.status = ExitStatus::kNoUpdateNeeded;
    outcome.name = "no-update-needed";
  } else if (last.text.starts_with(kDifferentProduct)) {
    outcome.status = ExitStatus::kDifferentProduct;
    outcome.name = "different-product";
  } else if (code && (*code & 0xF0000000) == kImageCheckCodes) {
    outcome.status = ExitStatus::kImageRefused;
    outcome.name = "image-refused";
  }
  return outcome;
}

}  // namespace quillon::cli
