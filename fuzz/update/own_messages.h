/*
 * Holds the printf formats of every message the update command shows, shared by the walk that
 * formats the expected prompts and by the matcher that accepts shown ones. %08X stands for an
 * error code and %02X for a version byte.
 */
#pragma once
// The messages the update command may show, each with its caption and style.

#include <string>

#include "engine/window_services.h"

namespace quillon::fuzz {

namespace text {
inline constexpr const char* kTryAgain = "Error code:0x%08X, please try again.";
inline constexpr const char* kCantUpdate = "Error code:0x%08X, Cant update it!";
inline constexpr const char* kCode = "Error code:0x%08X.";
inline constexpr const char* kNoNeed =
    "This usb device firmware version is:[0x%02X].\nDont need to update it.";
inline constexpr const char* kDifferentProduct =
    "It's a different product, the firmware is not matched,\nCant update it!";
// Takes two version bytes, the device's first and then the image's.
inline constexpr const char* kDowngrade =
    "Are you want to have a downgrade,\nfrom ver[0x%02X] down to ver[0x%02X]?\n";
inline constexpr const char* kFail = "Update Fail!\nPlease try again.";
inline constexpr const char* kSuccess = "Update Success!";
inline constexpr const char* kResetFailed =
    "Update Success, but reset the update device fail!\nPlease press 'reset' key.";
}  // namespace text

// True when the text, caption and style match one entry of the message table.
bool IsOwnMessage(const std::string& text, const std::string& caption, PromptStyle style);

}  // namespace quillon::fuzz
