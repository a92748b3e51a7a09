#pragma once
// The HID system as the scanner sees it: numbered interfaces of a fresh
// enumeration, their attributes, indexed strings, and the scanner's pauses.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "engine/device_handle.h"

namespace quillon {

struct HidAttributes {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  bool operator==(const HidAttributes&) const = default;
};

// An interface the scanner opened. An interface whose open failed is still
// an object: every call on it fails.
class HidDevice : public DeviceHandle {
 public:
  virtual bool GetAttributes(HidAttributes& attributes) = 0;
  virtual bool GetIndexedString(std::uint8_t index, std::span<std::uint8_t> buffer) = 0;
  // Where the system shows the interface, for people to read; empty when it
  // has no such name; valid as long as the device. A view rather than a
  // copy: a copy's length checks would link the string library's error
  // paths into the window program, which never reads the path.
  virtual std::string_view Path() const { return {}; }
  // Where the interface's device is plugged in, the same for every device
  // that is plugged into that port and for the device's own restarts (on
  // Linux the USB bus-port chain, "1-4.2"; on Windows the device's location
  // path); empty when the system cannot tell. Valid as long as the device.
  virtual std::string_view Port() const { return {}; }
};

class HidSystem {
 public:
  virtual ~HidSystem() = default;
  // Opens interface number `index` of a new enumeration of the present HID
  // interfaces; null when there is no such interface.
  virtual std::unique_ptr<HidDevice> OpenInterface(unsigned index) = 0;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

}  // namespace quillon
