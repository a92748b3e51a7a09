// quillon-gadget-adapter: the simulated adapter as a USB device, through
// GadgetFS on the dummy UDC (mounted at /dev/gadget). Serves until SIGTERM
// or SIGINT, then leaves its record in the save folder.

#include <csignal>
#include <cstdio>

#include "sim/gadget/gadget_adapter.h"
#include "sim/gadget/gadget_options.h"

namespace {

std::atomic<bool> stopRequested{false};

void RequestStop(int) { stopRequested = true; }

}  // namespace

int main(int argc, char** argv) {
  using namespace quillon::sim;
  std::string error;
  const std::optional<GadgetOptions> options = ParseGadgetOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "quillon-gadget-adapter: %s\n%s", error.c_str(), kGadgetAdapterUsage);
    return 2;
  }
  struct sigaction stop {};
  stop.sa_handler = RequestStop;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);

  GadgetAdapter adapter(*options);
  const bool served = adapter.Serve(stopRequested);
  if (!adapter.Save(options->adapter.saveFolder)) {
    std::fprintf(stderr, "quillon-gadget-adapter: cannot save to %s\n",
                 options->adapter.saveFolder.c_str());
    return 1;
  }
  return served ? 0 : 1;
}
