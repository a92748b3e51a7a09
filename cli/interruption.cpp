#include "cli/interruption.h"

#include <atomic>

#include "cli/console.h"

namespace quillon::cli::interruption {
namespace {

// Lock-free, so that the signal handler may touch them.
std::atomic<bool> g_updating{false};
std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr std::string_view kUpdateGoesOn =
    "\nquillon-cli: the update is in progress and will finish by itself; do not unplug the "
    "adapter\n";

void OnInterrupt() {
  if (g_updating.load())
    WriteUrgently(kUpdateGoesOn);
  else
    g_requested.store(true);
}

}  // namespace

void Install() { InstallInterruptHandler(OnInterrupt); }

bool Requested() { return g_requested.load(); }

void BeginUpdate() { g_updating.store(true); }

void EndUpdate() { g_updating.store(false); }

}  // namespace quillon::cli::interruption
