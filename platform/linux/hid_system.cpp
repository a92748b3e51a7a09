#include "platform/linux/hid_system.h"

#include <fcntl.h>

#include <cerrno>
#include <thread>

#include "platform/linux/hid_device.h"
#include "platform/linux/hidraw_interfaces.h"
#include "platform/linux/usb_control.h"

namespace quillon {

LinuxHidSystem::LinuxHidSystem()
    : udev_(udev_new()),
      usb_(std::make_shared<const UsbLibrary>()),
      denied_(std::make_shared<DeniedNodeLog>()) {}

std::unique_ptr<HidDevice> LinuxHidSystem::OpenInterface(unsigned index) {
  if (!udev_) return nullptr;
  // A fresh enumeration for every index: the present interfaces may change
  // between two calls.
  std::vector<HidrawInterface> present = PresentHidrawInterfaces(*udev_.get());
  denied_->KeepOnly(present);
  if (index >= present.size()) return nullptr;

  HidrawInterface& interface = present[index];
  // A failed open still yields a device: the enumeration goes on past it.
  UniqueFd file(::open(interface.node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  const int openError = file ? 0 : errno;
  if (file)
    denied_->Opened(interface.node);
  else
    denied_->OpenFailed(interface, interface.node, openError);
  const std::chrono::microseconds pollInterval = InputPollInterval(*udev_.get(), interface.node);
  return std::make_unique<LinuxHidDevice>(std::move(interface), std::move(file), openError,
                                          pollInterval, usb_, denied_);
}

void LinuxHidSystem::Sleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace quillon
