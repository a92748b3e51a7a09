#include "platform/linux/hidraw_interfaces.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/linux/unique_handle.h"

namespace quillon {
namespace {

// The HID device's HID_ID, "BBBB:VVVVVVVV:PPPPPPPP" in hex: bus, vendor,
// product.
bool ParseHidId(const char* text, HidAttributes& ids) {
  unsigned bus = 0, vendor = 0, product = 0;
  if (!text || std::sscanf(text, "%x:%x:%x", &bus, &vendor, &product) != 3) return false;
  if (vendor > 0xFFFF || product > 0xFFFF) return false;
  ids.vendorId = static_cast<std::uint16_t>(vendor);
  ids.productId = static_cast<std::uint16_t>(product);
  return true;
}

std::string Text(const char* text) { return text ? text : ""; }

// An endpoint's "interval" in sysfs: the period the host polls it at, in
// whole milliseconds ("10ms") or, where that is not whole, microseconds
// ("125us"); zero for any other text.
std::chrono::microseconds ParseInterval(const char* text) {
  if (!text) return {};
  unsigned count = 0;
  const char* end = text + std::strlen(text);
  const auto [unit, error] = std::from_chars(text, end, count);
  if (error != std::errc{}) return {};
  if (std::strcmp(unit, "ms") == 0) return std::chrono::milliseconds(count);
  if (std::strcmp(unit, "us") == 0) return std::chrono::microseconds(count);
  return {};
}

// The polling interval of the USB interface's first interrupt IN endpoint
// (the one a HID driver reads its input from). sysfs names the endpoints
// ep_XX by address; the IN ones are 0x81 to 0x8F.
std::chrono::microseconds EndpointPollInterval(udev_device& interface) {
  for (unsigned address = 0x81; address <= 0x8F; ++address) {
    char type[16], interval[16];
    std::snprintf(type, sizeof type, "ep_%02x/type", address);
    std::snprintf(interval, sizeof interval, "ep_%02x/interval", address);
    const char* kind = udev_device_get_sysattr_value(&interface, type);
    if (kind && std::strcmp(kind, "Interrupt") == 0)
      return ParseInterval(udev_device_get_sysattr_value(&interface, interval));
  }
  return {};
}

}  // namespace

std::vector<HidrawInterface> PresentHidrawInterfaces(udev& context) {
  std::vector<std::pair<long, HidrawInterface>> numbered;
  const UniqueUdevEnumerate enumerate(udev_enumerate_new(&context));
  if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "hidraw") < 0 ||
      udev_enumerate_scan_devices(enumerate.get()) < 0)
    return {};

  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    const UniqueUdevDevice device(
        udev_device_new_from_syspath(&context, udev_list_entry_get_name(entry)));
    if (!device) continue;  // gone since the scan
    const char* node = udev_device_get_devnode(device.get());
    const char* number = udev_device_get_sysnum(device.get());
    // The parents belong to the device and are released with it.
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device.get(), "hid", nullptr);
    HidrawInterface interface;
    if (!node || !number || !hid ||
        !ParseHidId(udev_device_get_property_value(hid, "HID_ID"), interface.ids))
      continue;
    interface.node = node;
    if (udev_device* usb =
            udev_device_get_parent_with_subsystem_devtype(device.get(), "usb", "usb_device")) {
      const char* bus = udev_device_get_sysattr_value(usb, "busnum");
      const char* address = udev_device_get_sysattr_value(usb, "devnum");
      interface.port = Text(udev_device_get_sysname(usb));
      if (bus && address) {
        interface.usb = {std::atoi(bus), std::atoi(address)};
        interface.usbNode = Text(udev_device_get_devnode(usb));
      }
    }
    numbered.emplace_back(std::strtol(number, nullptr, 10), std::move(interface));
  }

  std::ranges::sort(numbered, {}, &std::pair<long, HidrawInterface>::first);
  std::vector<HidrawInterface> interfaces;
  for (auto& [number, interface] : numbered) interfaces.push_back(std::move(interface));
  return interfaces;
}

std::chrono::microseconds InputPollInterval(udev& context, const std::string& node) {
  const std::string name = node.substr(node.find_last_of('/') + 1);
  const UniqueUdevDevice device(
      udev_device_new_from_subsystem_sysname(&context, "hidraw", name.c_str()));
  if (!device) return {};
  // The parent belongs to the device and is released with it.
  udev_device* interface =
      udev_device_get_parent_with_subsystem_devtype(device.get(), "usb", "usb_interface");
  return interface ? EndpointPollInterval(*interface) : std::chrono::microseconds{};
}

}  // namespace quillon
