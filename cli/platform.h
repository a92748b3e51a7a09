#pragma once
// What the system gives the tool: its HID system, and the adapter's device
// nodes that the user may not open with what to do about it. The
// system-specific parts are in platform/<system>/cli_platform.cpp.

#include <memory>
#include <string>
#include <vector>

#include "discovery/denied_node.h"
#include "discovery/hid_system.h"

namespace quillon::cli {

class Platform {
 public:
  virtual ~Platform() = default;
  virtual HidSystem& Hid() = 0;
  // Present nodes of the adapter that the last enumeration could not open
  // for lack of permission; safe while the scanner runs.
  virtual std::vector<DeniedNode> DeniedNodes() const = 0;
  // How the user gets access, in a few lines.
  virtual std::string AccessAdvice() const = 0;
};

std::unique_ptr<Platform> OpenPlatform();

}  // namespace quillon::cli
