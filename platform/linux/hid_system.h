#pragma once
// The HID system of Linux: udev lists the present hidraw interfaces with the
// USB identities of their devices, reports move through /dev/hidrawN with
// poll-bounded waits, and string requests go to the USB device through
// libusb.

#include <memory>
#include <vector>

#include "discovery/hid_system.h"
#include "platform/linux/denied_nodes.h"
#include "platform/linux/unique_handle.h"

namespace quillon {

class UsbLibrary;

class LinuxHidSystem : public HidSystem {
 public:
  LinuxHidSystem();

  // Not thread-safe: one thread enumerates.
  std::unique_ptr<HidDevice> OpenInterface(unsigned index) override;
  void Sleep(std::chrono::milliseconds duration) override;

  // The adapter's nodes, present at the latest enumeration, that the last
  // attempt could not open for lack of permission. Safe from any thread.
  std::vector<DeniedNode> DeniedNodes() const { return denied_->List(); }

 private:
  const UniqueUdev udev_;
  // Shared with every device opened: a published handle may outlive the
  // system.
  std::shared_ptr<const UsbLibrary> usb_;
  std::shared_ptr<DeniedNodeLog> denied_;
};

}  // namespace quillon
