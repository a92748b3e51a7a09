#pragma once
// A simulated set of present HID interfaces in enumeration order: other
// devices, interfaces whose open fails, and adapters that switch modes.
// Interfaces can be added and removed at any time, also in the middle of an
// enumeration through a hook. Every handle opened is counted, so tests can
// prove none leaks. Thread-safe.

#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "discovery/hid_system.h"
#include "sim/model/mode_switching_adapter.h"

namespace quillon::sim {

// Virtual sleeps advance the simulated clock at once; real ones also pass
// the time, for tests that run the scanner on its own thread.
enum class SleepMode { Virtual, Real };

struct SimHidCore;
struct SimInterface;

class SimHidSystem : public HidSystem {
 public:
  using InterfaceId = unsigned;
  static constexpr std::size_t kAtEnd = std::numeric_limits<std::size_t>::max();

  explicit SimHidSystem(SleepMode sleepMode);
  ~SimHidSystem() override;

  // `position` counts all interfaces added and not removed, absent adapters
  // included.
  InterfaceId AddOtherDevice(HidAttributes attributes, std::size_t position = kAtEnd);
  InterfaceId AddUnopenable(std::size_t position = kAtEnd);
  InterfaceId AddAdapter(std::shared_ptr<ModeSwitchingAdapter> adapter,
                         std::size_t position = kAtEnd);
  // The interface is gone: later enumerations miss it and its open handles fail.
  void Remove(InterfaceId id);
  // Runs `hook` at the start of OpenInterface call number `call` (1-based,
  // counted over this system's life), before the interface is looked up.
  void AtOpenCall(int call, std::function<void()> hook);

  std::unique_ptr<HidDevice> OpenInterface(unsigned index) override;
  void Sleep(std::chrono::milliseconds duration) override;

  std::chrono::milliseconds Now() const;
  // OpenInterface calls, each one a fresh enumeration.
  int Enumerations() const;
  int HandlesOpened() const;
  int HandlesOpen() const;

 private:
  std::shared_ptr<SimHidCore> core_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<SimInterface>> interfaces_;
  InterfaceId nextId_ = 1;
  int enumerations_ = 0;
  std::map<int, std::function<void()>> hooks_;

  InterfaceId Add(std::shared_ptr<SimInterface> interface, std::size_t position);
};

}  // namespace quillon::sim
