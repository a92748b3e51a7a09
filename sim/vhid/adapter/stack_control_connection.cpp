#include "sim/vhid/adapter/stack_control_connection.h"

#include <array>
#include <chrono>
#include <string>
#include <thread>

namespace quillon::sim {
namespace {

using namespace std::chrono_literals;

// The byte of the report the adapter sends unasked.
constexpr std::uint8_t kUnaskedFill = 0xA5;
// How far ahead a report the tests time a press from is planned.
constexpr auto kPlanningLead = 100ms;

// The report of kUnaskedFill bytes, to the adapter's device as it is
// plugged now.
bool SendUnasked(StackAdapter& adapter, StackTestHooks& hooks) {
  const auto serial = adapter.AdapterSerial();
  return serial && hooks.SendUnasked(*serial, adapter.FilledReport(kUnaskedFill));
}

std::string Answer(StackAdapter& adapter, StackTestHooks& hooks, AdapterService& service,
                   const std::filesystem::path& saveFolder, const std::string& request) {
  if (request == "list") return adapter.InterfaceList();
  if (request == "save" || request == "quit")
    return service.Save(saveFolder) && adapter.SavePacing(saveFolder)
               ? "ok"
               : "cannot save to " + saveFolder.string();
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
  if (request == "hold-scanner")
    return hooks.HoldScanner(20s) ? "held" : "no HID-attributes request arrived within 20 s";
  if (request == "await-scanner")
    return hooks.AwaitScanner(20s) ? "published"
                                   : "the scanner did not come to the adapter within 20 s";
  if (request == "release-scanner") {
    hooks.ReleaseScanner();
    return "released";
  }
  if (request == "send-unasked") {
    hooks.MarkSent();
    return SendUnasked(adapter, hooks) ? "sent" : "the report could not be sent";
  }
  if (request == "release-answer") {
    hooks.MarkSent();
    return hooks.ReleaseHeldAnswer() ? "sent" : "no answer was kept back, or it could not be sent";
  }
  // Answered at once with the moment the report will be put in the
  // endpoint, so that the tests can time a press from then without waiting
  // for its delivery: far enough ahead for the answer to come first on a
  // loaded machine, and just after a poll of the host, so that the report
  // waits there as long as it can.
  if (request == "send-unasked-soon") {
    const auto putIn = hooks.PlanSend(kPlanningLead);
    std::thread([&adapter, &hooks] { SendUnasked(adapter, hooks); }).detach();
    return "sending " + std::to_string(putIn);
  }
  if (request == "release-answer-soon") {
    if (!hooks.HoldsAnswer()) return "no answer was kept back";
    const auto putIn = hooks.PlanSend(kPlanningLead);
    std::thread([&hooks] { hooks.ReleaseHeldAnswer(); }).detach();
    return "sending " + std::to_string(putIn);
  }
  if (request == "last-transit") return std::to_string(hooks.LastTransitUs());
  if (request == "replug")
    return adapter.Replug() ? "replugged" : "the adapter could not be replugged";
  return "unknown request: " + request;
}

}  // namespace

void ServeStackControlConnection(HANDLE pipe, StackAdapter& adapter, StackTestHooks& hooks,
                                 AdapterService& service, const std::filesystem::path& saveFolder,
                                 HANDLE quit) {
  std::array<char, 64> buffer;
  DWORD size = 0;
  while (ReadFile(pipe, buffer.data(), buffer.size(), &size, nullptr)) {
    const std::string request(buffer.data(), size);
    const std::string answer = Answer(adapter, hooks, service, saveFolder, request);
    DWORD written = 0;
    // Answered once the client has read it, so a quitting program is still
    // there for the answer.
    if (!WriteFile(pipe, answer.data(), static_cast<DWORD>(answer.size()), &written, nullptr))
      return;
    if (request == "quit") SetEvent(quit);
  }
}

}  // namespace quillon::sim
