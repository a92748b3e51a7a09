#pragma once
// quillon-cli --help.

#include <string>

namespace quillon::cli {

std::string UsageText();

}  // namespace quillon::cli
