#pragma once
// The hidraw interfaces present now, as udev lists them.

#include <chrono>
#include <string>
#include <vector>

#include "discovery/hid_system.h"
#include "platform/linux/usb_control.h"

struct udev;

namespace quillon {

struct HidrawInterface {
  std::string node;  // /dev/hidrawN
  // The vendor and product identifiers of the interface's HID device.
  HidAttributes ids;
  // The USB device the interface belongs to, and its node
  // (/dev/bus/usb/BBB/DDD); an empty node for a HID device on another bus.
  UsbAddress usb;
  std::string usbNode;
  // The USB device's name in sysfs, its bus-port chain ("1-4.2"); empty
  // as the node is for a HID device on another bus.
  std::string port;
};

// In the order of the interfaces' numbers (hidraw0, hidraw1, ..., hidraw10),
// so that the same set of devices always comes in the same order.
std::vector<HidrawInterface> PresentHidrawInterfaces(udev& context);

// How often the host polls the interrupt IN endpoint behind a hidraw node,
// as the kernel shows it; zero when it cannot tell. Read for an interface
// that is opened, not for each one an enumeration lists.
std::chrono::microseconds InputPollInterval(udev& context, const std::string& node);

}  // namespace quillon
