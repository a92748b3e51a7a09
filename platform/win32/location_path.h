#pragma once
// Where a device is plugged in, as Windows names it: the location path of
// the device or of its nearest parent that has one.

#include <string>

#include "platform/win32/hid_api.h"

namespace quillon {

// The first of the device's location paths, or its nearest parent's
// ("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)"); empty when none has one or
// the system cannot tell.
std::string LocationPath(const HidApi& api, DEVINST device);
// The location path of the device of the HID interface with this path, in
// a device information set of its own: a node of a set is good only while
// the set lives (Wine drops it with the set).
std::string LocationPathOfInterface(const HidApi& api, const std::string& interfacePath);

}  // namespace quillon
