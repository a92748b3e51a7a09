#pragma once
// The adapter's device nodes that are present but that the program may not
// open, as the scanner last found them.

#include <mutex>
#include <string>
#include <vector>

#include "discovery/denied_node.h"
#include "platform/linux/hidraw_interfaces.h"

namespace quillon {

// Thread-safe: the scanner records, another thread asks.
class DeniedNodeLog {
 public:
  // Kept only for a lack of permission on a node of the adapter, in either
  // mode; `node` is the interface's own node or its USB device's.
  void OpenFailed(const HidrawInterface& interface, const std::string& node, int error);
  void Opened(const std::string& node);
  // Forgets the nodes of interfaces that are no longer present.
  void KeepOnly(const std::vector<HidrawInterface>& present);
  std::vector<DeniedNode> List() const;

 private:
  struct Entry {
    std::string interfaceNode;
    DeniedNode denied;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace quillon
