#pragma once
// Whether an "Update Firmware" command runs, and whether one has begun since
// a given moment. The scanner reads it: a command ends with the adapter's
// reset, so what a walk finds during a command is stale once it ends.

#include <atomic>

namespace quillon {

class CommandActivity {
 public:
  // The starts and ends counted so far: odd while a command runs.
  using Mark = unsigned;

  void Begin() { edges_.fetch_add(1); }
  void End() { edges_.fetch_add(1); }

  Mark Now() const { return edges_.load(); }
  static bool Running(Mark mark) { return mark % 2 != 0; }

 private:
  std::atomic<Mark> edges_{0};
};

}  // namespace quillon
