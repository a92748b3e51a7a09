#pragma once
// The messages the update command may show, each with its caption and style.

#include <string>

#include "engine/window_services.h"

namespace quillon::fuzz {

bool IsOwnMessage(const std::string& text, const std::string& caption, PromptStyle style);

}  // namespace quillon::fuzz
