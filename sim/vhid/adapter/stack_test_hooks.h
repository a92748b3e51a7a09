#pragma once
// What the tests may do to the simulated adapter on the virtual HID bus,
// beside its serving there (see StackAdapter): hold the scanner inside its
// attributes request, keep an answer back, send a report unasked, and time
// those reports. These reports go through a bus handle of their own.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "sim/vhid/adapter/usb_pacing.h"
#include "sim/vhid/adapter/virtual_hid_bus.h"

namespace quillon::sim {

class StackTestHooks {
 public:
  // holdAnswerAt: the 1-based number of the answer that is kept back until
  // ReleaseHeldAnswer (0: none).
  StackTestHooks(UsbPacing& pacing, int holdAnswerAt);

  // Opens the hooks' own handle on the bus; false when the bus is not there.
  bool Start();

  // What the adapter's serving tells: an attributes request is held (of
  // the adapter's device or another); an answer is ready for the device,
  // as its input report, and true when it is kept back rather than sent; a
  // report has reached the adapter.
  void AttributesHeld(bool ofAdapter);
  bool KeepsAnswer(ULONG serial, const std::vector<std::uint8_t>& input);
  void ReportTaken();

  // Every HID-attributes request waits from now on until the next report
  // reaches the adapter, or ReleaseScanner; true once one for the adapter's
  // device waits.
  bool HoldScanner(std::chrono::milliseconds wait);
  void ReleaseScanner();
  // True once the scanner has published the adapter's device as it is
  // plugged now: a scanner cycle has read its attributes, and the next one
  // has begun.
  bool AwaitScanner(std::chrono::milliseconds wait);
  // The input report sent to the device without a request; true once the
  // HID class driver has taken it.
  bool SendUnasked(ULONG serial, const std::vector<std::uint8_t>& input);
  // Sends the answer kept back.
  bool ReleaseHeldAnswer();
  bool HoldsAnswer();
  // The adapter puts a report of its own in the endpoint now, or at the
  // first poll of the host `lead` from now, just as the poll has passed
  // (SendUnasked or ReleaseHeldAnswer follows, on whatever thread): it
  // leaves at the next poll. The moment, as a performance count.
  LONGLONG MarkSent();
  LONGLONG PlanSend(std::chrono::milliseconds lead);
  // The time from the last MarkSent to the report that followed it being in
  // every open handle's queue, in whole microseconds.
  long long LastTransitUs();

 private:
  // A report the adapter sends of itself, through the endpoint as paced.
  bool SendOnControlBus(ULONG serial, const std::vector<std::uint8_t>& input);

  UsbPacing& pacing_;
  const int holdAnswerAt_;
  std::optional<VirtualHidBus> controlBus_;
  std::mutex controlMutex_;  // one request at a time on it

  std::mutex mutex_;
  std::condition_variable attributesHeld_;
  int heldForAdapter_ = 0;  // attributes requests of the adapter's device held
  bool releaseAtNextReport_ = false;
  int answersSent_ = 0;
  std::optional<std::pair<ULONG, std::vector<std::uint8_t>>> heldAnswer_;
  UsbPacing::Clock::time_point sentAt_;
  UsbPacing::Clock::duration lastTransit_{};
};

}  // namespace quillon::sim
