#pragma once
// What one scenario of a VM run left in its results folder: quillon-cli's
// output, status and running time, the adapter's record and the requests
// its endpoint 0 received, the host side's setup packets from usbmon, and
// the kernel's log.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/adapter_record.h"

namespace quillon::kernel {

struct ScenarioResult {
  std::filesystem::path folder;
  int status = -1;
  long milliseconds = 0;
  std::string out;
  std::string err;
  std::optional<rig::AdapterRecord> adapter;
  // "80 06 0322 0409 0010": bmRequestType, bRequest, wValue, wIndex,
  // wLength in hex, as the device program and usbmon each saw them.
  std::vector<std::string> deviceSetups;
  std::vector<std::string> hostSetups;
  std::string kernelLog;
  // udevadm's properties of the adapter's hidraw node and USB device, where
  // the scenario asked udev.
  std::string udevHidraw;
  std::string udevUsb;
  // What the VM's scenario helpers noticed going wrong.
  std::string notes;
};

// The scenario's results under the folder QUILLON_KERNEL_RESULTS names, for
// a check, which fails when the scenario left none (the result is then
// empty) or its helpers noted something wrong. Without a run of
// quillon-cli, its status is -1.
ScenarioResult CheckedScenario(const std::string& name);

// The GET_DESCRIPTOR(STRING) requests among setup packets.
std::vector<std::string> StringRequests(const std::vector<std::string>& setups);

// The hidraw node the kernel's log names for the HID device with this
// identity ("1A34:F516"), the last one if several; empty if none.
std::string HidrawNodeInLog(const std::string& log, const std::string& ids);

}  // namespace quillon::kernel
