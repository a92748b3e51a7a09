#pragma once
// Standard control requests to a USB device with libusb. Only endpoint 0 is
// used: no interface is claimed and no kernel driver detached, so the
// device's HID driver keeps it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

struct libusb_context;
struct libusb_device_handle;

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
  UsbLibrary(const UsbLibrary&) = delete;
  UsbLibrary& operator=(const UsbLibrary&) = delete;
  ~UsbLibrary();

  // Null when libusb could not start.
  libusb_context* Context() const;

 private:
  mutable std::once_flag started_;
  mutable libusb_context* context_ = nullptr;
};

class UsbDeviceControl {
 public:
  // Null when the device is not on the bus or cannot be opened; `openError`
  // is then EACCES when the program may not open its node, another errno or
  // 0 otherwise.
  static std::unique_ptr<UsbDeviceControl> Open(std::shared_ptr<const UsbLibrary> library,
                                                UsbAddress address, int& openError);
  UsbDeviceControl(const UsbDeviceControl&) = delete;
  UsbDeviceControl& operator=(const UsbDeviceControl&) = delete;
  ~UsbDeviceControl();

  // GET_DESCRIPTOR for string `index` in `language`, wLength the buffer's
  // length; true when the device answered within `limit`.
  bool GetStringDescriptor(std::uint8_t index, std::uint16_t language,
                           std::span<std::uint8_t> buffer, std::chrono::milliseconds limit);

 private:
  UsbDeviceControl(std::shared_ptr<const UsbLibrary> library, libusb_device_handle* handle)
      : library_(std::move(library)), handle_(handle) {}

  std::shared_ptr<const UsbLibrary> library_;
  libusb_device_handle* handle_;
};

}  // namespace quillon
