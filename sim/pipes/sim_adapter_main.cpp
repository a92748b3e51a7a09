// The simulated adapter as a Windows program: it serves the adapter's device
// pipes and the control pipe (see sim_pipe_protocol.h) until it is asked to
// quit, then leaves its record and flash in the save folder.

#include <windows.h>

#include <cstdio>
#include <memory>

#include "sim/service/adapter_service.h"
#include "sim/pipes/control_connection.h"
#include "sim/pipes/device_connection.h"
#include "sim/service/pipe_server.h"
#include "sim/service/sim_pipe_protocol.h"
#include "sim/program/sim_program_options.h"

using namespace quillon::sim;

int main(int argc, char** argv) {
  std::string error;
  const auto options = ParseSimProgramOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "quillon-sim-adapter: %s\n%s", error.c_str(), kSimProgramUsage);
    return 2;
  }

  auto adapter = std::make_shared<SimAdapter>(options->identity);
  auto switching = std::make_shared<ModeSwitchingAdapter>(
      adapter, options->startMode, options->normalModeProductId, options->restartTime);
  AdapterService service(switching, options->faults, options->corruptReportAt);
  service.PauseAtReport(options->pauseAtReport);
  const HANDLE quit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const std::filesystem::path saveFolder = options->saveFolder;

  // The control pipe comes last: once it answers, the device pipes are there.
  const struct {
    const char* path;
    ServeConnection serve;
  } servers[] = {
      {pipe::kUpdateModePath,
       [&](HANDLE p) { ServeDeviceConnection(p, service, AdapterMode::Update); }},
      {pipe::kNormalModePath,
       [&](HANDLE p) { ServeDeviceConnection(p, service, AdapterMode::Normal); }},
      {pipe::kControlPipe, [&](HANDLE p) { ServeControlConnection(p, service, saveFolder, quit); }},
  };
  for (const auto& server : servers) {
    if (!StartPipeServer(server.path, server.serve)) {
      std::fprintf(stderr,
                   "quillon-sim-adapter: cannot serve %s (error %lu); is another one running?\n",
                   server.path, GetLastError());
      return 1;
    }
  }

  // The rig waits for this line before it uses the adapter.
  std::printf("quillon-sim-adapter: ready\n");
  std::fflush(stdout);

  // main never returns, so what the servers use stays in place; the
  // connection threads are still serving when the process ends.
  WaitForSingleObject(quit, INFINITE);
  std::fflush(nullptr);
  ExitProcess(0);
}
