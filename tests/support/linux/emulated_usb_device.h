#pragma once
// The usbfs node of a USB device in the testbed, served by the test: the
// ioctls through which libusb makes control transfers (URBs submitted and
// reaped), each control request recorded by its setup packet and answered
// by the test. The node is a plain file, so libusb's poll is always ready
// and it reaps at once.

#include <umockdev.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/linux/testbed.h"

namespace quillon::test {

struct SetupPacket {
  std::uint8_t requestType = 0;
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
  std::uint16_t length = 0;
  bool operator==(const SetupPacket&) const = default;
};

class EmulatedUsbDevice {
 public:
  // The answer's bytes (at most wLength are sent), or nothing to stall the
  // request. `reaches` as for EmulatedHidraw.
  using Answer = std::function<std::optional<std::vector<std::uint8_t>>(const SetupPacket&)>;

  EmulatedUsbDevice(Testbed& testbed, std::string node, Answer answer,
                    std::function<bool()> reaches);
  EmulatedUsbDevice(const EmulatedUsbDevice&) = delete;
  EmulatedUsbDevice& operator=(const EmulatedUsbDevice&) = delete;
  ~EmulatedUsbDevice();

  // Every control request that reached the device, in order.
  std::vector<SetupPacket> Requests() const;

 private:
  static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
  void Ioctl(UMockdevIoctlClient* client);
  void Submit(UMockdevIoctlClient* client);
  void Reap(UMockdevIoctlClient* client);

  Testbed& testbed_;
  const std::string node_;
  const Answer answer_;
  const std::function<bool()> reaches_;
  const UniqueGObject<UMockdevIoctlBase> handler_;

  mutable std::mutex mutex_;
  std::vector<SetupPacket> requests_;
  std::deque<gulong> completed_;  // the client's addresses of URBs to reap
};

}  // namespace quillon::test
