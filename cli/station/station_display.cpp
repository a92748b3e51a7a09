/*
 * Writes station events from its own thread. Post only queues an event under the mutex and
 * notifies. Run wakes on a post or every 100ms, takes the whole queue, and writes each event
 * without holding the lock. On a terminal without --json it then redraws a single live line. The
 * destructor sets closing and joins, and Run keeps going until the queue is empty.
 */
#include "cli/station/station_display.h"

#include <chrono>
#include <cstdio>

namespace quillon::cli {
namespace {

using namespace std::chrono_literals;

// How often the live line follows the updates.
constexpr auto kRedrawPeriod = 100ms;
// The live line is built to fit this width.
constexpr std::size_t kLiveLineWidth = 79;

}  // namespace

// thread_ is the last member, so everything Run reads is initialised before the thread starts.
StationDisplay::StationDisplay(const Console& console, bool json,
                               std::function<std::vector<AdapterProgress>()> inProgress)
    : console_(console),
      json_(json),
      live_(console.outIsTerminal && !json),
      inProgress_(std::move(inProgress)),
      thread_([this] { Run(); }) {}

StationDisplay::~StationDisplay() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  posted_.notify_all();
  thread_.join();
}

void StationDisplay::Post(StationEvent event) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  posted_.notify_all();
}

void StationDisplay::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // The timeout wakes the loop even with no events, so the live line keeps up with progress.
    posted_.wait_for(lock, kRedrawPeriod, [this] { return closing_ || !events_.empty(); });
    // The queue is moved out under the lock and written after unlocking, so a slow terminal never
    // blocks Post.
    std::deque<StationEvent> events = std::move(events_);
    events_.clear();
    const bool closing = closing_;
    lock.unlock();
    for (const StationEvent& event : events) Write(event);
    if (live_ && !closing) DrawLiveLine();
    lock.lock();
    // It exits only after closing was seen and nothing new was posted meanwhile, so late events
    // still get written.
    if (closing && events_.empty()) break;
  }
}

void StationDisplay::Write(const StationEvent& event) {
  // Erases the live line before printing an event, so the event line replaces it and the next
  // redraw goes below.
  if (live_ && !liveLine_.empty()) {
    std::fputs("\r\x1b[K", console_.out);
    liveLine_.clear();
  }
  if (event.kind == StationEventKind::kDiagnostic) {
    std::fprintf(console_.err, "quillon-cli: %s\n", StationLine(event).c_str());
    std::fflush(console_.err);
    return;
  }
  const std::string text = json_ ? StationJson(event) : StationLine(event);
  std::fprintf(console_.out, "%s\n", text.c_str());
  std::fflush(console_.out);
}

void StationDisplay::DrawLiveLine() {
  const std::string line = LiveLine(inProgress_(), kLiveLineWidth);
  // Skips the write when the text is unchanged, to avoid rewriting the terminal every 100ms.
  if (line == liveLine_) return;
  liveLine_ = line;
  std::fprintf(console_.out, "\r%s\x1b[K", line.c_str());
  std::fflush(console_.out);
}

}  // namespace quillon::cli
