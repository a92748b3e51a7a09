#pragma once
// Requests to the simulated-adapter program's control pipe.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/pipe_messages.h"

namespace quillon::rig {

struct ListedInterface {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string path;
};

// The answer, or nothing when the simulator is not running or did not answer
// within waitMs (some requests take time to carry out). `port`: that of the
// stack adapter asked (see ControlPipeOf).
std::optional<std::string> AskSimulator(std::string_view request, DWORD waitMs = kRequestWaitMs,
                                        int port = 1);
// The interfaces of a "list" answer; a malformed line ends the list.
std::vector<ListedInterface> ParseInterfaceList(std::string_view list);

}  // namespace quillon::rig
