/*
 * Simulates an ordered list of HID interfaces that a scanner opens by position, and hands out
 * handles whose behaviour depends on the interface's kind. SimHidSystem keeps the list, the hooks
 * and the enumeration count under its own mutex. SimHidCore holds the clock and the handle
 * counters, and it is shared through shared_ptr by the system and every handle, so a handle that
 * outlives the system still records its close. Each OpenInterface call first runs and drops any
 * hook registered for its number. It then walks the list, skips adapters whose appearance is
 * Absent, and counts the remaining interfaces to find the index. Remove marks an interface so that
 * handles already open to it start failing.
 */
#include "sim/model/sim_hid_system.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace quillon::sim {

// What the system and its handles share; a handle may outlive the system.
struct SimHidCore {
  explicit SimHidCore(SleepMode mode) : sleepMode(mode) {}

  // Virtual mode reads the count that Sleep advances. Real mode measures steady-clock time since
  // the core was built, so both clocks start near zero.
  std::chrono::milliseconds Now() const {
    if (sleepMode == SleepMode::Virtual) return std::chrono::milliseconds(virtualNow.load());
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  }

  // open counts the handles alive now and opened counts every handle ever made. Both are locked
  // because handles may close while a test reads the counts.
  void HandleOpened() {
    std::lock_guard lock(mutex);
    ++open;
    ++opened;
  }
  void HandleClosed() {
    std::lock_guard lock(mutex);
    --open;
  }

  const SleepMode sleepMode;
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  // Milliseconds kept as a raw count. It is atomic so that Now can read it without the mutex while
  // Sleep adds to it.
  std::atomic<std::chrono::milliseconds::rep> virtualNow{0};

  std::mutex mutex;
  int open = 0;
  int opened = 0;
};

// An Unopenable interface yields an uncounted UnopenedDevice. What an Adapter yields depends on
// the adapter's appearance at the time of the open.
enum class InterfaceKind { OtherDevice, Unopenable, Adapter };

struct SimInterface {
  SimHidSystem::InterfaceId id = 0;
  InterfaceKind kind = InterfaceKind::OtherDevice;
  HidAttributes attributes;
  std::shared_ptr<ModeSwitchingAdapter> adapter;
  // Set by Remove while the system's mutex is held. It is atomic because open handles read it
  // without any lock.
  std::atomic<bool> removed{false};
};

namespace {

// The open of an interface held exclusively elsewhere failed: there is no
// handle, and every call fails.
class UnopenedDevice final : public HidDevice {
 public:
  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize>) override { return false; }
  bool ReadReport(std::span<std::uint8_t, protocol::kReportSize>) override { return false; }
  bool GetAttributes(HidAttributes&) override { return false; }
  bool GetIndexedString(std::uint8_t, std::span<std::uint8_t>) override { return false; }
};

// Base of every counted handle: construction and destruction move the core's counters, so
// HandlesOpen returns to its earlier value only when each handle has been destroyed. Holding the
// interface keeps it alive after Remove drops it from the list.
class CountedHandle : public HidDevice {
 public:
  CountedHandle(std::shared_ptr<SimHidCore> core, std::shared_ptr<SimInterface> interface)
      : core_(std::move(core)), interface_(std::move(interface)) {
    core_->HandleOpened();
  }
  ~CountedHandle() override { core_->HandleClosed(); }

 protected:
  bool Present() const { return !interface_->removed; }

  const std::shared_ptr<SimHidCore> core_;
  const std::shared_ptr<SimInterface> interface_;
};

// Some other HID device: it answers attribute and string requests and takes
// none of the adapter's reports.
class OtherDeviceHandle final : public CountedHandle {
 public:
  using CountedHandle::CountedHandle;

  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize>) override { return false; }
  bool ReadReport(std::span<std::uint8_t, protocol::kReportSize>) override { return false; }
  bool GetAttributes(HidAttributes& attributes) override {
    if (!Present()) return false;
    attributes = interface_->attributes;
    return true;
  }
  bool GetIndexedString(std::uint8_t, std::span<std::uint8_t> buffer) override {
    if (!Present()) return false;
    // The string answer is the caller's whole buffer filled with zero bytes, whatever the index.
    std::ranges::fill(buffer, 0);
    return true;
  }
};

// Reaches the adapter only during the appearance it was opened in: once the
// adapter has restarted, every call fails as with a device that went away.
class AdapterHandle final : public CountedHandle {
 public:
  AdapterHandle(std::shared_ptr<SimHidCore> core, std::shared_ptr<SimInterface> interface,
                AdapterAppearance appearance)
      : CountedHandle(std::move(core), std::move(interface)), appearance_(appearance) {}

  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) override {
    // Reports pass only in update mode and only during the appearance captured at open; the
    // short-circuit keeps the adapter untouched otherwise.
    return InUpdateMode() && adapter().Adapter().Write(report);
  }
  bool ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) override {
    // The read waits at most kReportWaitLimit for the adapter's answer.
    return InUpdateMode() && adapter().Adapter().Read(report, kReportWaitLimit);
  }
  bool GetAttributes(HidAttributes& attributes) override {
    if (!Reaches()) return false;
    attributes = adapter().Attributes(appearance_.mode);
    return true;
  }
  bool GetIndexedString(std::uint8_t index, std::span<std::uint8_t> buffer) override {
    // The adapter gets the current time with the request and decides the result itself.
    return Reaches() && adapter().TakeStringRequest(index, buffer, core_->Now());
  }

 private:
  ModeSwitchingAdapter& adapter() const { return *interface_->adapter; }
  // Compares the appearance at this instant with the one captured at open, so the handle stops
  // reaching the adapter as soon as the two differ.
  bool Reaches() const { return Present() && adapter().AppearanceAt(core_->Now()) == appearance_; }
  bool InUpdateMode() const { return Reaches() && appearance_.mode == AdapterMode::Update; }

  const AdapterAppearance appearance_;
};

}  // namespace

SimHidSystem::SimHidSystem(SleepMode sleepMode) : core_(std::make_shared<SimHidCore>(sleepMode)) {}

SimHidSystem::~SimHidSystem() = default;

SimHidSystem::InterfaceId SimHidSystem::AddOtherDevice(HidAttributes attributes,
                                                       std::size_t position) {
  auto interface = std::make_shared<SimInterface>();
  interface->kind = InterfaceKind::OtherDevice;
  interface->attributes = attributes;
  return Add(std::move(interface), position);
}

SimHidSystem::InterfaceId SimHidSystem::AddUnopenable(std::size_t position) {
  auto interface = std::make_shared<SimInterface>();
  interface->kind = InterfaceKind::Unopenable;
  return Add(std::move(interface), position);
}

SimHidSystem::InterfaceId SimHidSystem::AddAdapter(std::shared_ptr<ModeSwitchingAdapter> adapter,
                                                   std::size_t position) {
  auto interface = std::make_shared<SimInterface>();
  interface->kind = InterfaceKind::Adapter;
  interface->adapter = std::move(adapter);
  return Add(std::move(interface), position);
}

SimHidSystem::InterfaceId SimHidSystem::Add(std::shared_ptr<SimInterface> interface,
                                            std::size_t position) {
  std::lock_guard lock(mutex_);
  // Ids come from a counter that starts at 1 and is never reused, so a removed id cannot match a
  // later interface.
  interface->id = nextId_++;
  // Positions past the end are clamped so the interface is appended: with 3 interfaces listed,
  // both position 7 and kAtEnd insert at index 3.
  const std::size_t at = std::min(position, interfaces_.size());
  const InterfaceId id = interface->id;
  interfaces_.insert(interfaces_.begin() + static_cast<std::ptrdiff_t>(at), std::move(interface));
  return id;
}

void SimHidSystem::Remove(InterfaceId id) {
  std::lock_guard lock(mutex_);
  // Marking the interface removed inside the predicate happens before the list drops its pointer,
  // so open handles sharing it see the flag.
  std::erase_if(interfaces_, [id](const std::shared_ptr<SimInterface>& interface) {
    if (interface->id != id) return false;
    interface->removed = true;
    return true;
  });
}

void SimHidSystem::AtOpenCall(int call, std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  // A second registration for the same call number replaces the first.
  hooks_[call] = std::move(hook);
}

std::unique_ptr<HidDevice> SimHidSystem::OpenInterface(unsigned index) {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    // The counter is incremented before the lookup, so the first call is number 1. The hook is
    // moved out and erased so that it runs only once.
    if (auto found = hooks_.find(++enumerations_); found != hooks_.end()) {
      hook = std::move(found->second);
      hooks_.erase(found);
    }
  }
  // Outside the lock: the hook may add or remove interfaces.
  if (hook) hook();

  std::lock_guard lock(mutex_);
  // The time is read once, so every adapter is judged at the same instant, and the appearance
  // stored in the handle is the one used to decide whether to skip it.
  const std::chrono::milliseconds now = core_->Now();
  unsigned present = 0;
  for (const std::shared_ptr<SimInterface>& interface : interfaces_) {
    AdapterAppearance appearance;
    if (interface->kind == InterfaceKind::Adapter) {
      appearance = interface->adapter->AppearanceAt(now);
      if (appearance.mode == AdapterMode::Absent) continue;
    }
    // index counts only interfaces that are present. For example, with [other, absent adapter,
    // unopenable], index 1 opens the unopenable one.
    if (present++ != index) continue;
    switch (interface->kind) {
      case InterfaceKind::Unopenable:
        // Not a counted handle, so HandlesOpened does not change for it.
        return std::make_unique<UnopenedDevice>();
      case InterfaceKind::OtherDevice:
        return std::make_unique<OtherDeviceHandle>(core_, interface);
      case InterfaceKind::Adapter:
        return std::make_unique<AdapterHandle>(core_, interface, appearance);
    }
  }
  // An index at or past the number of present interfaces gives nullptr. The call still counts as
  // an enumeration.
  return nullptr;
}

void SimHidSystem::Sleep(std::chrono::milliseconds duration) {
  // Real mode blocks for the duration. Virtual mode only moves the shared clock forward, so it
  // returns at once.
  if (core_->sleepMode == SleepMode::Real)
    std::this_thread::sleep_for(duration);
  else
    core_->virtualNow += duration.count();
}

std::chrono::milliseconds SimHidSystem::Now() const { return core_->Now(); }

int SimHidSystem::Enumerations() const {
  std::lock_guard lock(mutex_);
  return enumerations_;
}

int SimHidSystem::HandlesOpened() const {
  std::lock_guard lock(core_->mutex);
  return core_->opened;
}

int SimHidSystem::HandlesOpen() const {
  std::lock_guard lock(core_->mutex);
  return core_->open;
}

}  // namespace quillon::sim
