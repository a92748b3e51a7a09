#pragma once
// The simulated adapter as a device on the virtual HID bus: the adapter's
// appearances become devices plugged in and out (each with a path of its
// own), the program's output reports and the scanner's string requests go
// to the adapter's logic, and its answers come back as input reports.
// It also gives the tests a hand on timing: holding the scanner inside its
// attributes request, sending a report unasked, keeping an answer back.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/vhid/adapter/pacing_record.h"
#include "sim/vhid/adapter/stack_adapter_options.h"
#include "sim/vhid/adapter/usb_pacing.h"
#include "sim/vhid/adapter/virtual_hid_bus.h"
#include "sim/service/adapter_service.h"

namespace quillon::sim {

class StackAdapter {
 public:
  StackAdapter(AdapterService& service, ModeSwitchingAdapter& adapter,
               const StackAdapterOptions& options);

  // Plugs the adapter (and the other devices) in and starts serving on
  // threads of its own, which run until the program ends; true once the
  // adapter's HID interface answers, false with `error` saying why.
  bool Start(std::string& error);

  // "VVVV PPPP <HID interface path>\n" for the adapter's present interface.
  std::string InterfaceList();
  // Every HID-attributes request waits from now on until the next report
  // reaches the adapter, or ReleaseScanner; true once one for the adapter's
  // device waits.
  bool HoldScanner(std::chrono::milliseconds wait);
  void ReleaseScanner();
  // True once the scanner has published the adapter's device as it is
  // plugged now: a scanner cycle has read its attributes, and the next one
  // has begun.
  bool AwaitScanner(std::chrono::milliseconds wait);
  // A report of 64 bytes `fill`, sent without a request; true once the HID
  // class driver has taken it.
  bool SendUnasked(std::uint8_t fill);
  // Sends the answer kept back (see StackAdapterOptions::holdAnswerAt).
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
  // The adapter leaves the bus and comes back at once, with a new path.
  bool Replug();
  // The way of every output report so far (see pacing_record.h).
  bool SavePacing(const std::filesystem::path& folder) const;

 private:
  struct Plugged {
    ULONG serial = 0;
    Connection connection;
    DeviceIdentityOnBus identity;
  };

  void WatchPresence();
  void ServeRequests(VirtualHidBus& bus);
  void ServeReport(VirtualHidBus& bus, const vhid_request& request, LONGLONG taken);
  void ServeString(VirtualHidBus& bus, const vhid_request& request);
  void CountHeld(ULONG serial);
  std::optional<Connection> ConnectionOf(ULONG serial);
  bool PlugAppearance(const AdapterAppearance& appearance);
  // An answer as the device's input report: the adapter's 64 bytes, cut or
  // filled with zeros to the device's report length.
  std::vector<std::uint8_t> InputReport(const Report& answer) const;
  // A report the adapter sends of itself, through the endpoint as paced.
  bool SendOnControlBus(ULONG serial, const std::vector<std::uint8_t>& report);

  AdapterService& service_;
  ModeSwitchingAdapter& adapter_;
  const StackAdapterOptions options_;
  UsbPacing pacing_;
  PacingRecord record_;
  std::optional<VirtualHidBus> presenceBus_;  // plugs the devices
  // Serve their requests, one at a time, on a thread each: while one
  // serves, the other's wait for the next request is with the bus, so that
  // the bus hands it on at once (as a host controller takes a transfer).
  std::array<std::optional<VirtualHidBus>, 2> requestBuses_;
  std::mutex serving_;
  std::optional<VirtualHidBus> controlBus_;  // the tests' requests
  std::mutex controlMutex_;                  // one request at a time on it
  std::mutex presenceMutex_;                 // one plugging at a time

  std::mutex mutex_;
  std::condition_variable attributesHeld_;
  int completing_ = 0;  // reports taken whose transfers are not yet completed
  std::condition_variable completed_;
  AdapterAppearance shown_;
  std::optional<Plugged> plugged_;
  int heldForAdapter_ = 0;  // attributes requests of the adapter's device held
  bool releaseAtNextReport_ = false;
  int answersSent_ = 0;
  std::optional<std::pair<ULONG, Report>> heldAnswer_;
  UsbPacing::Clock::time_point sentAt_;
  UsbPacing::Clock::duration lastTransit_{};
};

}  // namespace quillon::sim
