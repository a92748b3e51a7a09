#pragma once
// The kinds of Linux handle the program owns: descriptors, udev's objects
// and libusb's.

#include <libudev.h>
#include <libusb-1.0/libusb.h>
#include <unistd.h>

#include "platform/unique_resource.h"

namespace quillon {

// open() fails with -1.
struct FdTraits {
  using Value = int;
  static Value None() { return -1; }
  static void Release(Value fd) { ::close(fd); }
};

// The devices listed are released with the list.
inline void FreeUsbDeviceList(libusb_device** list) { libusb_free_device_list(list, 1); }

using UniqueFd = UniqueResource<FdTraits>;
using UniqueUdev = UniqueResource<PointerTraits<udev, udev_unref>>;
using UniqueUdevEnumerate = UniqueResource<PointerTraits<udev_enumerate, udev_enumerate_unref>>;
using UniqueUdevDevice = UniqueResource<PointerTraits<udev_device, udev_device_unref>>;
using UniqueUsbContext = UniqueResource<PointerTraits<libusb_context, libusb_exit>>;
using UniqueUsbDeviceHandle = UniqueResource<PointerTraits<libusb_device_handle, libusb_close>>;
using UniqueUsbDeviceList = UniqueResource<PointerTraits<libusb_device*, FreeUsbDeviceList>>;

}  // namespace quillon
