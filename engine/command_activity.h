#pragma once
// Whether an "Update Firmware" command is working with the adapter, and
// whether that has changed since a given moment. The scanner reads it: a
// walk made while the command works costs the update time and sees the
// adapter as it was before the command's reset. While the command waits
// for the user at a message, a walk sees the adapter as it is; the command
// may need the handle it publishes then (a handle whose read failed may be
// dead).

#include <atomic>

namespace quillon {

class CommandActivity {
 public:
  // Changes the command's thread made so far, and whether it works with
  // the adapter now (the lowest bit).
  using Mark = unsigned;

  // From the command's own thread only.
  void Begin() { Set(true); }
  void AwaitUser() { Set(false); }
  void Resume() { Set(true); }
  void End() { Set(false); }

  Mark Now() const { return mark_.load(); }
  static bool Working(Mark mark) { return (mark & 1u) != 0; }

 private:
  void Set(bool working) {
    const Mark changes = (mark_.load() >> 1) + 1;
    mark_.store(changes << 1 | (working ? 1u : 0u));
  }

  std::atomic<Mark> mark_{0};
};

}  // namespace quillon
