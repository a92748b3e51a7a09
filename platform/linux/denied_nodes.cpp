/*
 * Records, under one mutex, adapter nodes refused for lack of permission: OpenFailed adds one,
 * Opened removes it after a successful open, KeepOnly drops those of vanished interfaces, and List
 * copies them out.
 */
#include "platform/linux/denied_nodes.h"

#include <algorithm>
#include <cerrno>

#include "discovery/adapter_identity.h"

namespace quillon {

void DeniedNodeLog::OpenFailed(const HidrawInterface& interface, const std::string& node,
                               int error) {
  if (error != EACCES && error != EPERM) return;
  if (!IsUpdateMode(interface.ids) && !IsNormalMode(interface.ids)) return;
  std::lock_guard lock(mutex_);
  // One entry per node: a repeated refusal adds nothing.
  if (std::ranges::any_of(entries_, [&](const Entry& e) { return e.denied.node == node; })) return;
  entries_.push_back({interface.node, {node, interface.ids}});
}

void DeniedNodeLog::Opened(const std::string& node) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) { return e.denied.node == node; });
}

void DeniedNodeLog::KeepOnly(const std::vector<HidrawInterface>& present) {
  std::lock_guard lock(mutex_);
  // Matched on the interface's node, so a refused USB device node goes when its interface does.
  std::erase_if(entries_, [&](const Entry& e) {
    return std::ranges::none_of(
        present, [&](const HidrawInterface& i) { return i.node == e.interfaceNode; });
  });
}

std::vector<DeniedNode> DeniedNodeLog::List() const {
  std::lock_guard lock(mutex_);
  std::vector<DeniedNode> nodes;
  for (const Entry& e : entries_) nodes.push_back(e.denied);
  return nodes;
}

}  // namespace quillon
