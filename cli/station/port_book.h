#pragma once
// Which adapter a station updates: each port at most once per plug-in. A
// port whose adapter has had its turn (updated, failed or skipped) is left
// alone, whatever comes back on it, until it has stayed empty for a while:
// an adapter's own restart after its reset leaves the port empty for a
// moment only, a pull-out for longer. Portable, with time passed in, so
// that the rules can be checked without a clock.

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace quillon::cli {

enum class PortAction {
  kNone,
  kAskNormalMode,  // ask the adapter to restart in update mode
  kUpdate,         // update the adapter's update-mode interface
};

struct PortSighting {
  std::string port;
  bool updateMode = false;
};

struct PortDecision {
  std::string port;
  PortAction action = PortAction::kNone;
};

class PortBook {
 public:
  using Clock = std::chrono::steady_clock;

  // How long a port that had its turn stays empty before it is free again.
  explicit PortBook(std::chrono::milliseconds emptyTime) : emptyTime_(emptyTime) {}

  // What one whole walk of the present interfaces saw at `now`: one
  // decision per port seen. A port is updated when it is seen in update
  // mode and has not had its turn; asked to restart when seen in normal
  // mode only; neither while `mayStart` is false (the station starts no
  // more updates). A port with an update decided is in its turn from then
  // on.
  std::vector<PortDecision> Walked(const std::vector<PortSighting>& seen, Clock::time_point now,
                                   bool mayStart = true);
  // The update on `port` has ended at `now`: its turn is over, and the
  // port counts as seen then.
  void Ended(const std::string& port, Clock::time_point now);
  // Ports that had their turn and have been empty long enough since, each
  // told once by the walk that freed it.
  std::vector<std::string> TakeFreed();

  // Ports seen in the last walk that still wait for their turn.
  std::size_t Waiting() const;

 private:
  enum class Turn { kWaiting, kUpdating, kDone };
  struct Port {
    Turn turn = Turn::kWaiting;
    bool seen = false;  // in the last walk
    Clock::time_point lastSeen{};
  };

  const std::chrono::milliseconds emptyTime_;
  std::map<std::string, Port> ports_;
  std::vector<std::string> freed_;
};

}  // namespace quillon::cli
