#include "sim/windows/control_connection.h"

#include <array>
#include <string>

namespace quillon::sim {

void ServeControlConnection(HANDLE pipe, AdapterService& service,
                            const std::filesystem::path& saveFolder, HANDLE quit) {
  std::array<char, 64> buffer;
  DWORD size = 0;
  while (ReadFile(pipe, buffer.data(), buffer.size(), &size, nullptr)) {
    const std::string request(buffer.data(), size);
    std::string answer;
    if (request == "list")
      answer = service.InterfaceList();
    else if (request == "save" || request == "quit")
      answer = service.Save(saveFolder) ? "ok" : "cannot save to " + saveFolder.string();
    else
      answer = "unknown request: " + request;

    DWORD written = 0;
    // Answered once the client has read it, so a quitting program is still
    // there for the answer.
    if (!WriteFile(pipe, answer.data(), static_cast<DWORD>(answer.size()), &written, nullptr))
      return;
    if (request == "quit") SetEvent(quit);
  }
}

}  // namespace quillon::sim
