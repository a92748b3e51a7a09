// The simulated adapter on the virtual HID bus: the adapter's device is
// plugged in as its mode demands and served until the control pipe (see
// stack_control_connection.h) is asked to quit; then the record and flash
// are left in the save folder, as the named-pipe simulator leaves them.

#include <windows.h>

#include <cstdio>
#include <memory>

#include "sim/vhid/adapter/stack_adapter.h"
#include "sim/vhid/adapter/stack_control_connection.h"
#include "sim/service/pipe_server.h"
#include "sim/service/sim_pipe_protocol.h"

using namespace quillon::sim;

int main(int argc, char** argv) {
  std::string error;
  const auto options = ParseStackAdapterOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "quillon-stack-adapter: %s\n%s%s", error.c_str(), kStackAdapterUsage,
                 kSimProgramUsage);
    return 2;
  }
  const SimProgramOptions& adapterOptions = options->adapter;
  auto adapter = std::make_shared<SimAdapter>(adapterOptions.identity);
  auto switching = std::make_shared<ModeSwitchingAdapter>(adapter, adapterOptions.startMode,
                                                          adapterOptions.normalModeProductId,
                                                          adapterOptions.restartTime);
  AdapterService service(switching, adapterOptions.faults, adapterOptions.corruptReportAt);
  service.PauseAtReport(adapterOptions.pauseAtReport);
  UsbPacing pacing(options->usbPollMs);
  StackTestHooks hooks(pacing, options->holdAnswerAt);
  StackAdapter stackAdapter(service, *switching, *options, pacing, hooks);
  if (!stackAdapter.Start(error)) {
    std::fprintf(stderr, "quillon-stack-adapter: %s\n", error.c_str());
    return 1;
  }

  // The control pipe answers once the adapter's device is there.
  const HANDLE quit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const std::filesystem::path saveFolder = adapterOptions.saveFolder;
  const std::string controlPipe = pipe::ControlPipeOf(options->port);
  if (!StartPipeServer(controlPipe.c_str(), [&](HANDLE p) {
        ServeStackControlConnection(p, stackAdapter, hooks, service, saveFolder, quit);
      })) {
    std::fprintf(stderr,
                 "quillon-stack-adapter: cannot serve %s (error %lu); is another one running?\n",
                 controlPipe.c_str(), GetLastError());
    return 1;
  }
  // The rig waits for this line before it uses the adapter.
  std::printf("quillon-stack-adapter: ready, control pipe %s\n", controlPipe.c_str());
  std::fflush(stdout);
  // main never returns, so what the servers use stays in place.
  WaitForSingleObject(quit, INFINITE);
  std::fflush(nullptr);
  ExitProcess(0);
}
