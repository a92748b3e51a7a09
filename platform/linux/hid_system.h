#pragma once
// The HID system of Linux: udev lists the present hidraw interfaces with the
// USB identities of their devices, reports move through /dev/hidrawN with
// poll-bounded waits, and string requests go to the USB device through
// libusb.

#include <memory>
#include <vector>

#include "platform/linux/denied_nodes.h"
#include "discovery/hid_system.h"

struct udev;

namespace quillon {

class UsbLibrary;

class LinuxHidSystem : public HidSystem {
 public:
  LinuxHidSystem();
  LinuxHidSystem(const LinuxHidSystem&) = delete;
  LinuxHidSystem& operator=(const LinuxHidSystem&) = delete;
  ~LinuxHidSystem() override;

  // Not thread-safe: one thread enumerates.
  std::unique_ptr<HidDevice> OpenInterface(unsigned index) override;
  void Sleep(std::chrono::milliseconds duration) override;

  // The adapter's nodes, present at the latest enumeration, that the last
  // attempt could not open for lack of permission. Safe from any thread.
  std::vector<DeniedNode> DeniedNodes() const { return denied_->List(); }

 private:
  udev* udev_;
  // Shared with every device opened: a published handle may outlive the
  // system.
  std::shared_ptr<const UsbLibrary> usb_;
  std::shared_ptr<DeniedNodeLog> denied_;
};

}  // namespace quillon
