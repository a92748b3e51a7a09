/*
 * Test controls over reports passing through the adapter, on a bus handle of their own.
 * HoldScanner has the bus hold attributes requests; AttributesHeld counts those of the adapter and
 * wakes it, and ReportTaken lets them go at the next output report. KeepsAnswer counts answers and
 * keeps back the one numbered holdAnswerAt_. ReleaseHeldAnswer and SendUnasked send through
 * SendOnControlBus at the poll after the moment set by MarkSent or PlanSend, and record how long
 * delivery took. mutex_ guards the counts and times; controlMutex_ keeps one command at a time on
 * the control handle.
 */
#include "sim/vhid/adapter/stack_test_hooks.h"

#include <cstdio>

namespace quillon::sim {

StackTestHooks::StackTestHooks(UsbPacing& pacing, int holdAnswerAt)
    : pacing_(pacing), holdAnswerAt_(holdAnswerAt) {}

bool StackTestHooks::Start() {
  controlBus_ = VirtualHidBus::Open(VirtualHidBus::kSimulatorWaitSeconds);
  return controlBus_.has_value();
}

void StackTestHooks::AttributesHeld(bool ofAdapter) {
  std::lock_guard lock(mutex_);
  if (ofAdapter) ++heldForAdapter_;
  attributesHeld_.notify_all();
}

bool StackTestHooks::KeepsAnswer(ULONG serial, const std::vector<std::uint8_t>& input) {
  std::lock_guard lock(mutex_);
  // Each answer offered raises the count; only the one whose count equals holdAnswerAt_ is kept,
  // so with 2 the second answer waits.
  const bool keep = ++answersSent_ == holdAnswerAt_;
  if (keep) heldAnswer_.emplace(serial, input);
  return keep;
}

void StackTestHooks::ReportTaken() {
  bool release;
  {
    std::lock_guard lock(mutex_);
    // Cleared as it is read, so one hold is let go at most once by a report.
    release = std::exchange(releaseAtNextReport_, false);
  }
  if (release) ReleaseScanner();
}

bool StackTestHooks::HoldScanner(std::chrono::milliseconds wait) {
  int before;
  {
    std::lock_guard lock(mutex_);
    // Read before the hold is set, so only requests held after this call count.
    before = heldForAdapter_;
    releaseAtNextReport_ = true;
  }
  {
    std::lock_guard lock(controlMutex_);
    if (!controlBus_->HoldAttributes(true)) return false;
  }
  std::unique_lock lock(mutex_);
  // True once a new request for the adapter is held within wait.
  return attributesHeld_.wait_for(lock, wait, [&] { return heldForAdapter_ > before; });
}

bool StackTestHooks::AwaitScanner(std::chrono::milliseconds wait) {
  // Two rounds of holding and letting go; false as soon as one round times out, with the hold
  // already let go.
  for (int cycle = 0; cycle < 2; ++cycle) {
    const bool held = HoldScanner(wait);
    ReleaseScanner();
    if (!held) return false;
  }
  return true;
}

void StackTestHooks::ReleaseScanner() {
  {
    std::lock_guard lock(mutex_);
    releaseAtNextReport_ = false;
  }
  std::lock_guard lock(controlMutex_);
  controlBus_->HoldAttributes(false);
}

bool StackTestHooks::SendUnasked(ULONG serial, const std::vector<std::uint8_t>& input) {
  return SendOnControlBus(serial, input);
}

bool StackTestHooks::ReleaseHeldAnswer() {
  std::optional<std::pair<ULONG, std::vector<std::uint8_t>>> held;
  {
    std::lock_guard lock(mutex_);
    held = std::exchange(heldAnswer_, std::nullopt);
  }
  return held && SendOnControlBus(held->first, held->second);
}

bool StackTestHooks::HoldsAnswer() {
  std::lock_guard lock(mutex_);
  return heldAnswer_.has_value();
}

bool StackTestHooks::SendOnControlBus(ULONG serial, const std::vector<std::uint8_t>& input) {
  UsbPacing::Clock::time_point putIn;
  {
    std::lock_guard lock(mutex_);
    // The moment last set by MarkSent or PlanSend.
    putIn = sentAt_;
  }
  UsbPacing::Clock::time_point left;
  std::optional<vhid_input_times> times;
  // controlMutex_ keeps the send from mixing with a hold or release on the same handle.
  pacing_.AtNextPoll(putIn, [&](UsbPacing::Clock::time_point) {
    std::lock_guard lock(controlMutex_);
    left = UsbPacing::Clock::now();
    times = controlBus_->SendInput(serial, input);
  });
  if (!times) return false;
  // Each time is printed in milliseconds after putIn.
  const auto after = [putIn](UsbPacing::Clock::time_point when) {
    return std::chrono::duration<double, std::milli>(when - putIn).count();
  };
  const auto delivered = UsbPacing::Clock::At(times->delivered);
  std::fprintf(stderr,
               "quillon-stack-adapter: a report put in the endpoint left it after %.1f ms; the bus "
               "had it after %.1f ms, the class driver's read after %.1f ms, every open handle's "
               "queue after %.1f ms\n",
               after(left), after(UsbPacing::Clock::At(times->received)),
               after(UsbPacing::Clock::At(times->taken)), after(delivered));
  std::lock_guard lock(mutex_);
  // From putIn to delivery; LastTransitUs rounds it up, so 1500.2 µs reads 1501.
  lastTransit_ = delivered - putIn;
  return true;
}

LONGLONG StackTestHooks::MarkSent() {
  const LONGLONG count = UsbPacing::Clock::Count();
  std::lock_guard lock(mutex_);
  sentAt_ = UsbPacing::Clock::At(count);
  return count;
}

LONGLONG StackTestHooks::PlanSend(std::chrono::milliseconds lead) {
  // The first poll from lead on is the moment to put the report in; it is stored for the send and
  // returned as a counter reading.
  const auto putIn = pacing_.PollFrom(UsbPacing::Clock::now() + lead);
  std::lock_guard lock(mutex_);
  sentAt_ = putIn;
  return UsbPacing::Clock::CountAt(putIn);
}

long long StackTestHooks::LastTransitUs() {
  std::lock_guard lock(mutex_);
  return std::chrono::ceil<std::chrono::microseconds>(lastTransit_).count();
}

}  // namespace quillon::sim
