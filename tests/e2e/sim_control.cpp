/*
 * Opens the control pipe of one stack adapter, sends the request as a single message and returns
 * the answer as a string. A `list` answer is then split by ParseInterfaceList into vendor, product
 * and path entries, one per line.
 */
#include "tests/e2e/sim_control.h"

#include <array>
#include <cstdio>

#include "sim/service/sim_pipe_protocol.h"
#include "tests/e2e/pipe_messages.h"

namespace quillon::rig {

std::optional<std::string> AskSimulator(std::string_view request, DWORD waitMs, int port) {
  UniqueFile pipe = OpenMessagePipe(sim::pipe::ControlPipeOf(port).c_str());
  if (!pipe) return std::nullopt;
  // An answer longer than these 4096 bytes fails the call rather than being cut short.
  std::array<std::uint8_t, 4096> answer;
  const auto size =
      Transact(pipe.get(), {reinterpret_cast<const std::uint8_t*>(request.data()), request.size()},
               answer, waitMs);
  if (!size) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(answer.data()), *size);
}

std::vector<ListedInterface> ParseInterfaceList(std::string_view list) {
  std::vector<ListedInterface> interfaces;
  while (!list.empty()) {
    const auto end = list.find('\n');
    // A last line without its newline is dropped, so only complete lines count.
    if (end == std::string_view::npos) break;
    const std::string line(list.substr(0, end));
    list.remove_prefix(end + 1);
    unsigned vendor = 0, product = 0;
    int pathStart = 0;
    // pathStart keeps 0 unless the scan gets past both hex numbers. For `046D C52B name`, the
    // result is vendor 0x046D and product 0xC52B, and the path starts at the 'n'.
    if (std::sscanf(line.c_str(), "%4x %4x %n", &vendor, &product, &pathStart) != 2 ||
        pathStart == 0)
      break;
    interfaces.push_back({static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(product),
                          line.substr(static_cast<std::size_t>(pathStart))});
  }
  return interfaces;
}

}  // namespace quillon::rig
