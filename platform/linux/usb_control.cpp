/*
 * Opens a USB device by its bus and device number through a libusb context that is started lazily,
 * and sends it standard GET_DESCRIPTOR string requests on endpoint 0. UsbLibrary::Context starts
 * libusb at most once. Open lists the devices, matches the address and wraps the opened handle
 * together with a shared reference to the library, so the library outlives the handle. libusb
 * errors reach callers as errno values.
 */
#include "platform/linux/usb_control.h"

#include <cerrno>

namespace quillon {
namespace {

// Only access and vanished-device errors map to an errno; every other libusb error gives 0.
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

libusb_context* UsbLibrary::Context() const {
  // call_once makes concurrent first calls start libusb once; a failed libusb_init leaves context_
  // empty, and later calls return null without trying again.
  std::call_once(started_, [this] {
    libusb_context* context = nullptr;
    if (libusb_init(&context) == 0) context_ = UniqueUsbContext(context);
  });
  return context_.get();
}

std::unique_ptr<UsbDeviceControl> UsbDeviceControl::Open(std::shared_ptr<const UsbLibrary> library,
                                                         UsbAddress address, int& openError) {
  openError = 0;
  libusb_context* context = library->Context();
  if (!context) return nullptr;
  // libusb reads the devices' descriptors and configuration from sysfs, so
  // finding and opening the device sends it nothing.
  libusb_device** listed = nullptr;
  const ssize_t count = libusb_get_device_list(context, &listed);
  if (count < 0) return nullptr;
  // The list and its device references are freed on every return path once devices goes out of
  // scope.
  const UniqueUsbDeviceList devices(listed);
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device* device = devices.get()[i];
    // Both bus and address must match; when no device matches, the result is null with openError
    // still 0.
    if (libusb_get_bus_number(device) != address.bus ||
        libusb_get_device_address(device) != address.device)
      continue;
    libusb_device_handle* handle = nullptr;
    if (const int error = libusb_open(device, &handle); error != 0) {
      openError = ErrnoOf(error);
      return nullptr;
    }
    return std::unique_ptr<UsbDeviceControl>(
        new UsbDeviceControl(std::move(library), UniqueUsbDeviceHandle(handle)));
  }
  return nullptr;
}

bool UsbDeviceControl::GetStringDescriptor(std::uint8_t index, std::uint16_t language,
                                           std::span<std::uint8_t> buffer,
                                           std::chrono::milliseconds limit) {
  // Device to host, standard request, to the device (0x80).
  constexpr auto kRequestType = static_cast<std::uint8_t>(unsigned{LIBUSB_ENDPOINT_IN} |
                                                          unsigned{LIBUSB_REQUEST_TYPE_STANDARD} |
                                                          unsigned{LIBUSB_RECIPIENT_DEVICE});
  // wValue holds the descriptor type in its high byte and the index in its low byte: index 2 gives
  // 0x0302.
  const int moved = libusb_control_transfer(
      handle_.get(), kRequestType, LIBUSB_REQUEST_GET_DESCRIPTOR,
      static_cast<std::uint16_t>(LIBUSB_DT_STRING << 8 | index), language, buffer.data(),
      static_cast<std::uint16_t>(buffer.size()), static_cast<unsigned>(limit.count()));
  // Any non-negative byte count, even a short one, counts as an answer.
  return moved >= 0;
}

}  // namespace quillon
