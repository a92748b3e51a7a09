#include "cli/console_display.h"

#include <algorithm>
#include <utility>

#include "cli/interruption.h"

namespace quillon::cli {
namespace {

using Clock = std::chrono::steady_clock;

// How often the progress is looked at: often enough for the eye. A console
// that takes long to draw is drawn on less often, so that it is busy for a
// fifth of the time (a Wine console takes a tenth of a second or more for
// a drawing, time its server takes from the update), yet looked at every
// second, when Ctrl-C is answered at the latest.
constexpr std::chrono::milliseconds kRefresh{100};
constexpr std::chrono::milliseconds kLongestPause{1000};
constexpr int kPausePerDrawing = 4;

void Put(std::FILE* stream, const std::string& text) {
  if (text.empty()) return;
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

}  // namespace

ConsoleDisplay::ConsoleDisplay(const Console& console)
    : console_(console), progressText_(console.outIsTerminal), thread_([this] { Run(); }) {}

ConsoleDisplay::~ConsoleDisplay() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void ConsoleDisplay::Follow(const ProgressCounter* line) {
  std::lock_guard lock(mutex_);
  followed_ = line;
}

void ConsoleDisplay::Write(std::FILE* stream, std::string text) {
  {
    std::lock_guard lock(mutex_);
    queued_.push_back({stream, std::move(text)});
  }
  wake_.notify_one();
}

void ConsoleDisplay::CatchUp() {
  std::unique_lock lock(mutex_);
  const unsigned asked = ++catchUpsAsked_;
  wake_.notify_one();
  caughtUp_.wait(lock, [&] { return catchUpsDone_ == asked; });
}

// The lock is never held while the console is written to.
void ConsoleDisplay::Run() {
  std::unique_lock lock(mutex_);
  Clock::duration pause = kRefresh;
  for (;;) {
    wake_.wait_for(lock, pause, [&] {
      return !queued_.empty() || catchUpsAsked_ != catchUpsDone_ || stopping_;
    });
    const std::vector<Text> texts = std::exchange(queued_, {});
    const unsigned asked = catchUpsAsked_;
    const bool stopping = stopping_;
    const bool endLine = stopping || asked != catchUpsDone_;
    // Taken after the texts: at least as far as when the last was handed over.
    const bool following = followed_ != nullptr;
    const ProgrammingProgress progress = following ? followed_->Get() : ProgrammingProgress{};
    lock.unlock();
    const Clock::duration drawing = Show(progress, following, texts, endLine);
    pause = std::clamp<Clock::duration>(kPausePerDrawing * drawing, kRefresh, kLongestPause);
    lock.lock();
    catchUpsDone_ = asked;
    caughtUp_.notify_all();
    if (stopping) return;
  }
}

std::chrono::steady_clock::duration ConsoleDisplay::Show(ProgrammingProgress progress,
                                                         bool following,
                                                         const std::vector<Text>& texts,
                                                         bool endLine) {
  // Ctrl-C during an update is answered here, before the bar: a slow
  // console keeps the user waiting for one drawing at the most.
  Put(console_.err, interruption::TakeNotices());
  const Clock::time_point start = Clock::now();
  if (following) Put(console_.out, progressText_.Next(progress));
  const Clock::duration drawing = Clock::now() - start;
  for (const Text& text : texts) {
    if (text.stream == console_.out) Put(console_.out, progressText_.EndLine());
    Put(text.stream, text.text);
  }
  if (endLine) Put(console_.out, progressText_.EndLine());
  return drawing;
}

}  // namespace quillon::cli
