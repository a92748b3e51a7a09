#include "cli/interruption.h"

#include <atomic>

#include "cli/console.h"

namespace quillon::cli::interruption {
namespace {

// Lock-free, so that the signal handler may touch them.
std::atomic<bool> g_updating{false};
std::atomic<bool> g_requested{false};
// Ctrl-C pressed during an update and not answered yet.
std::atomic<int> g_unanswered{0};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

constexpr std::string_view kUpdateGoesOn =
    "\nquillon-cli: the update is in progress and will finish by itself; do not unplug the "
    "adapter\n";

// Writes nothing: it may run on the thread that talks to the adapter, and
// a write to a stopped terminal would hold it.
void OnInterrupt() {
  if (g_updating.load())
    g_unanswered.fetch_add(1);
  else
    g_requested.store(true);
}

}  // namespace

void Install() { InstallInterruptHandler(OnInterrupt); }

bool Requested() { return g_requested.load(); }

void BeginUpdate() { g_updating.store(true); }

void EndUpdate() { g_updating.store(false); }

std::string TakeNotices() {
  std::string notices;
  for (int count = g_unanswered.exchange(0); count > 0; --count) notices += kUpdateGoesOn;
  return notices;
}

}  // namespace quillon::cli::interruption
