/*
 * Decides, from one walk's sightings at a given time, which ports to update and which to ask to
 * restart. It keeps each port's turn state between walks and frees ports once they have stayed
 * empty. Walked must be called once per whole walk, because it clears every port's seen flag
 * first. Ended marks a turn as done. TakeFreed drains the ports that Walked freed.
 */
#include "cli/station/port_book.h"

#include <algorithm>
#include <utility>

namespace quillon::cli {

std::vector<PortDecision> PortBook::Walked(const std::vector<PortSighting>& seen,
                                           Clock::time_point now, bool mayStart) {
  for (auto& [name, port] : ports_) port.seen = false;
  // Update mode wins over normal mode on a port seen with both.
  std::map<std::string, bool> updateMode;
  // The |= merges all sightings of one port. For example, a normal-mode and an update-mode
  // sighting of the same port yield true.
  for (const PortSighting& sighting : seen) updateMode[sighting.port] |= sighting.updateMode;

  std::vector<PortDecision> decisions;
  for (const auto& [name, update] : updateMode) {
    Port& port = ports_[name];
    port.seen = true;
    port.lastSeen = now;
    PortAction action = PortAction::kNone;
    // A normal-mode sighting leaves the port waiting. It is therefore asked again on each walk
    // until it reappears in update mode.
    if (port.turn == Turn::kWaiting && mayStart) {
      action = update ? PortAction::kUpdate : PortAction::kAskNormalMode;
      if (update) port.turn = Turn::kUpdating;
    }
    decisions.push_back({name, action});
  }

  for (auto it = ports_.begin(); it != ports_.end();) {
    Port& port = it->second;
    // A port is dropped when it is unseen, not updating, and unseen for emptyTime_. For example,
    // with 3s, a port last seen at t=10s is dropped by the first walk at or after t=13s. Only done
    // ports are reported as freed; waiting ones vanish silently.
    if (!port.seen && port.turn != Turn::kUpdating && now - port.lastSeen >= emptyTime_) {
      if (port.turn == Turn::kDone) freed_.push_back(it->first);
      it = ports_.erase(it);
    } else {
      ++it;
    }
  }
  return decisions;
}

void PortBook::Ended(const std::string& port, Clock::time_point now) {
  Port& ended = ports_[port];
  ended.turn = Turn::kDone;
  ended.lastSeen = now;
}

// Returns the freed list and leaves it empty, so each port is reported only once.
std::vector<std::string> PortBook::TakeFreed() { return std::exchange(freed_, {}); }

std::size_t PortBook::Waiting() const {
  return std::ranges::count_if(ports_, [](const auto& entry) {
    return entry.second.turn == Turn::kWaiting && entry.second.seen;
  });
}

}  // namespace quillon::cli
