#pragma once
// The one kind of failure the image tool reports: a message that already
// says where it happened (a file, an option), printed as one line.

#include <stdexcept>
#include <string>

namespace quillon::image_tools {

class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace quillon::image_tools
