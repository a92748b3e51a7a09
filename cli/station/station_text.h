#pragma once
// A station's events as text: a line for people, a JSON Lines object for
// scripts, and the live line of the updates in progress on a terminal.

#include <string>
#include <vector>

#include "cli/station/station_event.h"

namespace quillon::cli {

// How far one adapter's update has come.
struct AdapterProgress {
  std::string port;
  int sent = 0;
  int total = 0;
};

// One line, without its line break.
std::string StationLine(const StationEvent& event);
// One JSON object, without its line break.
std::string StationJson(const StationEvent& event);
// "Port 1-1: 45%   Port 1-2: 12%", within `width` characters.
std::string LiveLine(const std::vector<AdapterProgress>& inProgress, std::size_t width);

}  // namespace quillon::cli
