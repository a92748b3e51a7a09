/*
 * Serves a usbfs node's ioctls for a simulated USB device and carries each control transfer from
 * submission to reaping. umockdev raises the handler's "handle-ioctl" signal for each call on the
 * node; OnIoctl passes it to Ioctl, which picks a branch by request code, and every branch
 * completes the client. Submit resolves the caller's URB and buffer, asks the Answer callback, and
 * writes the reply or a stall into them. It then records the setup packet and the URB's client
 * address under the mutex. Reap hands those addresses back one at a time in submission order.
 */
#include "tests/support/linux/emulated_usb_device.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace quillon::test {
namespace {

// A control URB's buffer starts with the setup packet; any answer bytes are written after it.
constexpr std::size_t kSetupSize = 8;

// The 16-bit fields are little-endian: bytes 0x34 0x12 at offsets 2 and 3 give a value of 0x1234.
SetupPacket ParseSetup(const std::uint8_t* bytes) {
  return {bytes[0], bytes[1], static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8),
          static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8),
          static_cast<std::uint16_t>(bytes[6] | bytes[7] << 8)};
}

}  // namespace

EmulatedUsbDevice::EmulatedUsbDevice(Testbed& testbed, std::string node, Answer answer,
                                     std::function<bool()> reaches)
    : testbed_(testbed),
      node_(std::move(node)),
      answer_(std::move(answer)),
      reaches_(std::move(reaches)),
      handler_(umockdev_ioctl_base_new()) {
  g_signal_connect(handler_.get(), "handle-ioctl", G_CALLBACK(OnIoctl), this);
  testbed_.Attach(node_, handler_.get());
}

EmulatedUsbDevice::~EmulatedUsbDevice() {
  // The handler was connected with `this` as its data, so disconnecting by the same pointer stops
  // further calls before the members go away.
  g_signal_handlers_disconnect_by_data(handler_.get(), this);
  testbed_.Detach(node_);
}

std::vector<SetupPacket> EmulatedUsbDevice::Requests() const {
  // Submit appends on the handler's side, so the caller gets a copy taken under the lock.
  std::lock_guard lock(mutex_);
  return requests_;
}

gboolean EmulatedUsbDevice::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client,
                                    gpointer self) {
  static_cast<EmulatedUsbDevice*>(self)->Ioctl(client);
  // Returning TRUE tells umockdev the call is handled here; Ioctl has already completed the client
  // on every path.
  return TRUE;
}

void EmulatedUsbDevice::Ioctl(UMockdevIoctlClient* client) {
  const gulong request = umockdev_ioctl_client_get_request(client);
  // A device that answered a request and then went away (as the adapter
  // does after the normal-mode request) still hands back that answer.
  if (request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY) {
    Reap(client);
  } else if (!reaches_()) {
    // This check comes after the reap branch, so answers already completed can still be reaped
    // once the device is gone.
    umockdev_ioctl_client_complete(client, -1, ENODEV);
  } else if (request == USBDEVFS_SUBMITURB) {
    Submit(client);
  } else if (request == USBDEVFS_GET_CAPABILITIES) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    if (UMockdevIoctlData* caps =
            umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr))
      *reinterpret_cast<std::uint32_t*>(caps->data) = USBDEVFS_CAP_BULK_CONTINUATION |
                                                      USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                                      USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
    umockdev_ioctl_client_complete(client, 0, 0);
  } else {
    // Claiming, releasing and the like succeed and do nothing.
    umockdev_ioctl_client_complete(client, 0, 0);
  }
}

void EmulatedUsbDevice::Submit(UMockdevIoctlClient* client) {
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
  if (!urbData) {
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return;
  }
  auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
  // Only control transfers are served, and the buffer must at least hold the 8-byte setup packet.
  if (urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < static_cast<int>(kSetupSize)) {
    umockdev_ioctl_client_complete(client, -1, EINVAL);
    return;
  }
  UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
      urbData, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(urb->buffer_length), nullptr);
  if (!buffer) {
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return;
  }
  const SetupPacket setup = ParseSetup(buffer->data);
  const auto answer = answer_(setup);
  if (answer) {
    // The copy is bounded by wLength and by the buffer space after the setup packet. For example,
    // wLength 18, buffer_length 72 and a 30-byte answer give room 18, so 18 bytes are copied.
    const std::size_t room = std::min<std::size_t>(setup.length, urb->buffer_length - kSetupSize);
    const std::size_t length = std::min(answer->size(), room);
    std::copy_n(answer->begin(), length, buffer->data + kSetupSize);
    urb->status = 0;
    urb->actual_length = static_cast<int>(length);
  } else {
    // The ioctl itself still succeeds; the stall only shows in the URB's status when it is reaped.
    urb->status = -EPIPE;  // a stall
    urb->actual_length = 0;
  }
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(setup);
    // client_addr is the URB's address in the caller's memory, which is what a reap must hand
    // back.
    completed_.push_back(urbData->client_addr);
  }
  // Completing writes the resolved URB and buffer back to the client.
  umockdev_ioctl_client_complete(client, 0, 0);
}

void EmulatedUsbDevice::Reap(UMockdevIoctlClient* client) {
  gulong urb = 0;
  {
    std::lock_guard lock(mutex_);
    if (completed_.empty()) {
      // An empty queue means "try again" while the device is reachable and ENODEV once it is not.
      umockdev_ioctl_client_complete(client, -1, reaches_() ? EAGAIN : ENODEV);
      return;
    }
    urb = completed_.front();
    completed_.pop_front();
  }
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  // The reap argument is a pointer-sized slot in the caller's memory, which receives the URB's
  // address.
  UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
  if (!slot) {
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return;
  }
  *reinterpret_cast<gulong*>(slot->data) = urb;
  umockdev_ioctl_client_complete(client, 0, 0);
}

}  // namespace quillon::test
