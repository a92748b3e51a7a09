#pragma once
// The sysfs and udev entries a kernel shows for a USB HID device with one
// interface: the USB device with its usbfs node, its interface, the HID
// device and its hidraw node, in umockdev's record format.

#include <string>
#include <vector>

#include "discovery/hid_system.h"

namespace quillon::test {

struct UsbHidDevice {
  HidAttributes ids;
  std::string port = "1-1";  // on bus 1
  int devnum = 2;
  int hidSequence = 1;  // the HID device's instance number, as in 0003:1A34:F516.0001
  int hidraw = 0;       // /dev/hidrawN
  // What sysfs says of the interrupt IN endpoint's polling interval
  // (ep_81/interval: "1ms", "125us"); empty: no endpoint entries at all.
  std::string inputPollInterval = {};
};

struct DeviceRecords {
  std::string text;
  std::vector<std::string> syspathsChildrenFirst;
  std::string hidrawNode;
  std::string usbNode;
};

DeviceRecords RecordsOf(const UsbHidDevice& device);

}  // namespace quillon::test
