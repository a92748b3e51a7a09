#include "platform/linux/usb_control.h"

#include <libusb-1.0/libusb.h>

#include <cerrno>

namespace quillon {
namespace {

int ErrnoOf(int libusbError) {
  switch (libusbError) {
    case LIBUSB_ERROR_ACCESS:
      return EACCES;
    case LIBUSB_ERROR_NO_DEVICE:
      return ENODEV;
    default:
      return 0;
  }
}

}  // namespace

UsbLibrary::~UsbLibrary() {
  if (context_) libusb_exit(context_);
}

libusb_context* UsbLibrary::Context() const {
  std::call_once(started_, [this] {
    if (libusb_init(&context_) != 0) context_ = nullptr;
  });
  return context_;
}

std::unique_ptr<UsbDeviceControl> UsbDeviceControl::Open(std::shared_ptr<const UsbLibrary> library,
                                                         UsbAddress address, int& openError) {
  openError = 0;
  libusb_context* context = library->Context();
  if (!context) return nullptr;
  // libusb reads the devices' descriptors and configuration from sysfs, so
  // finding and opening the device sends it nothing.
  libusb_device** devices = nullptr;
  const ssize_t count = libusb_get_device_list(context, &devices);
  if (count < 0) return nullptr;
  libusb_device_handle* handle = nullptr;
  for (ssize_t i = 0; i < count; ++i) {
    if (libusb_get_bus_number(devices[i]) != address.bus ||
        libusb_get_device_address(devices[i]) != address.device)
      continue;
    if (const int error = libusb_open(devices[i], &handle); error != 0) {
      openError = ErrnoOf(error);
      handle = nullptr;
    }
    break;
  }
  libusb_free_device_list(devices, 1);
  if (!handle) return nullptr;
  return std::unique_ptr<UsbDeviceControl>(new UsbDeviceControl(std::move(library), handle));
}

UsbDeviceControl::~UsbDeviceControl() { libusb_close(handle_); }

bool UsbDeviceControl::GetStringDescriptor(std::uint8_t index, std::uint16_t language,
                                           std::span<std::uint8_t> buffer,
                                           std::chrono::milliseconds limit) {
  // Device to host, standard request, to the device (0x80).
  constexpr auto kRequestType = static_cast<std::uint8_t>(unsigned{LIBUSB_ENDPOINT_IN} |
                                                          unsigned{LIBUSB_REQUEST_TYPE_STANDARD} |
                                                          unsigned{LIBUSB_RECIPIENT_DEVICE});
  const int moved = libusb_control_transfer(
      handle_, kRequestType, LIBUSB_REQUEST_GET_DESCRIPTOR,
      static_cast<std::uint16_t>(LIBUSB_DT_STRING << 8 | index), language, buffer.data(),
      static_cast<std::uint16_t>(buffer.size()), static_cast<unsigned>(limit.count()));
  return moved >= 0;
}

}  // namespace quillon
