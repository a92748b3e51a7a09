#pragma once
// The simulated adapter as a device on the virtual HID bus: the adapter's
// appearances become devices plugged in and out (each with a path of its
// own), the program's output reports and the scanner's string requests go
// to the adapter's logic, and its answers come back as input reports,
// paced as a USB device's. What the tests do to the reports on their way
// is StackTestHooks', which this tells what passes.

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
#include "sim/vhid/adapter/stack_test_hooks.h"
#include "sim/vhid/adapter/usb_pacing.h"
#include "sim/vhid/adapter/virtual_hid_bus.h"
#include "sim/service/adapter_service.h"

namespace quillon::sim {

class StackAdapter {
 public:
  StackAdapter(AdapterService& service, ModeSwitchingAdapter& adapter,
               const StackAdapterOptions& options, UsbPacing& pacing, StackTestHooks& hooks);

  // Opens its handles on the bus and the hooks' one, plugs the adapter (and
  // the other devices) in and starts serving on threads of its own, which
  // run until the program ends; true once the adapter's HID interface
  // answers, false with `error` saying why.
  bool Start(std::string& error);

  // "VVVV PPPP <HID interface path>\n" for the adapter's present interface.
  std::string InterfaceList();
  // The serial number of the adapter's device while it is plugged in.
  std::optional<ULONG> AdapterSerial();
  // An input report of the device's length, all bytes `fill`.
  std::vector<std::uint8_t> FilledReport(std::uint8_t fill) const;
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
  // The transfer of a report completes at the end of the frame it reached
  // the bus in, as the adapter takes it.
  ReportOutcome CompleteInFrame(VirtualHidBus& bus, const vhid_request& request,
                                const Connection& connection, ReportWay& way);
  // The answer leaves the endpoint at the host's next poll after the
  // report's transfer completed.
  void SendAnswer(VirtualHidBus& bus, ULONG serial, const std::vector<std::uint8_t>& input,
                  ReportWay& way);
  void ServeString(VirtualHidBus& bus, const vhid_request& request);
  std::optional<Connection> ConnectionOf(ULONG serial);
  bool PlugAppearance(const AdapterAppearance& appearance);
  // An answer as the device's input report: the adapter's 64 bytes, cut or
  // filled with zeros to the device's report length.
  std::vector<std::uint8_t> InputReport(const Report& answer) const;

  AdapterService& service_;
  ModeSwitchingAdapter& adapter_;
  const StackAdapterOptions options_;
  UsbPacing& pacing_;
  StackTestHooks& hooks_;
  PacingRecord record_;
  std::optional<VirtualHidBus> presenceBus_;  // plugs the devices
  // Serve their requests, one at a time, on a thread each: while one
  // serves, the other's wait for the next request is with the bus, so that
  // the bus hands it on at once (as a host controller takes a transfer).
  std::array<std::optional<VirtualHidBus>, 2> requestBuses_;
  std::mutex serving_;
  std::mutex presenceMutex_;  // one plugging at a time

  std::mutex mutex_;
  int completing_ = 0;  // reports taken whose transfers are not yet completed
  std::condition_variable completed_;
  AdapterAppearance shown_;
  std::optional<Plugged> plugged_;
};

}  // namespace quillon::sim
