#pragma once
// quillon-image as a whole: one run of the tool over its arguments (the
// program name left out), printing to `out` and `err`; returns the exit
// status.

#include <ostream>
#include <span>
#include <string>

namespace quillon::image_tools {

int RunImageTool(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

}  // namespace quillon::image_tools
