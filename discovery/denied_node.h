#pragma once
// A device node of the adapter that is present but that the program may not
// open, so that the user can be told which one.

#include <string>

#include "discovery/hid_system.h"

namespace quillon {

struct DeniedNode {
  std::string node;
  HidAttributes ids;  // of the interface the node serves
  bool operator==(const DeniedNode&) const = default;
};

}  // namespace quillon
