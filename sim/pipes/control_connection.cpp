#include "sim/pipes/control_connection.h"

#include <array>
#include <cstdio>
#include <string>

namespace quillon::sim {
namespace {

// The answer to one request; "quit" is acted on by the caller.
std::string Answer(const std::string& request, AdapterService& service,
                   const std::filesystem::path& saveFolder) {
  if (request == "list") return service.InterfaceList();
  if (request == "connections") return std::to_string(service.OpenConnections());
  if (request == "unplug") {
    service.Unplug();
    return "ok";
  }
  if (request == "plug-in") {
    service.PlugIn();
    return "ok";
  }
  if (request == "holding") return service.Holding() ? "yes" : "no";
  if (request == "resume") {
    service.Resume();
    return "ok";
  }
  if (request == "save" || request == "quit")
    return service.Save(saveFolder) ? "ok" : "cannot save to " + saveFolder.string();
  return "unknown request: " + request;
}

}  // namespace

void ServeControlConnection(HANDLE pipe, AdapterService& service,
                            const std::filesystem::path& saveFolder, HANDLE quit) {
  std::array<char, 64> buffer;
  DWORD size = 0;
  while (ReadFile(pipe, buffer.data(), buffer.size(), &size, nullptr)) {
    const std::string request(buffer.data(), size);
    const std::string answer = Answer(request, service, saveFolder);
    // The scanner lists about ten times a second and a test may poll
    // "holding" as often; every other request goes to the log, which a
    // failed test shows.
    if (request != "list" && request != "holding") {
      std::printf("quillon-sim-adapter: %s: %s\n", request.c_str(), answer.c_str());
      std::fflush(stdout);
    }

    DWORD written = 0;
    // Answered once the client has read it, so a quitting program is still
    // there for the answer.
    if (!WriteFile(pipe, answer.data(), static_cast<DWORD>(answer.size()), &written, nullptr))
      return;
    if (request == "quit") SetEvent(quit);
  }
}

}  // namespace quillon::sim
