#pragma once
// Standard control requests to a USB device with libusb. Only endpoint 0 is
// used: no interface is claimed and no kernel driver detached, so the
// device's HID driver keeps it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "platform/linux/unique_handle.h"

namespace quillon {

// The USB device's place on the bus, as sysfs gives it.
struct UsbAddress {
  int bus = 0;
  int device = 0;
};

// One libusb context, started at the first use: programs that never send a
// string request never start libusb. Thread-safe.
class UsbLibrary {
 public:
  UsbLibrary() = default;
  // Null when libusb could not start.
  libusb_context* Context() const;

 private:
  mutable std::once_flag started_;
  mutable UniqueUsbContext context_;
};

class UsbDeviceControl {
 public:
  // Null when the device is not on the bus or cannot be opened; `openError`
  // is then EACCES when the program may not open its node, another errno or
  // 0 otherwise.
  static std::unique_ptr<UsbDeviceControl> Open(std::shared_ptr<const UsbLibrary> library,
                                                UsbAddress address, int& openError);
  // GET_DESCRIPTOR for string `index` in `language`, wLength the buffer's
  // length; true when the device answered within `limit`.
  bool GetStringDescriptor(std::uint8_t index, std::uint16_t language,
                           std::span<std::uint8_t> buffer, std::chrono::milliseconds limit);

 private:
  UsbDeviceControl(std::shared_ptr<const UsbLibrary> library, UniqueUsbDeviceHandle handle)
      : library_(std::move(library)), handle_(std::move(handle)) {}

  // The handle is closed before the library it belongs to may end.
  const std::shared_ptr<const UsbLibrary> library_;
  const UniqueUsbDeviceHandle handle_;
};

}  // namespace quillon
