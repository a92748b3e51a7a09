/*
 * Finds where a HID device is plugged in, as Windows names it. LocationPathOfInterface lists the
 * present HID interfaces in a device information set of its own, matches the given interface path
 * and passes that interface's node to LocationPath. LocationPath climbs from that node toward the
 * root, at most kLevels nodes, and returns the first location path it finds. FirstLocationPath
 * reads the property in two calls: one to learn its size, one to fetch it.
 */
#include "platform/win32/location_path.h"

#include <devpropdef.h>

#include <cstdint>
#include <memory>
#include <new>

namespace quillon {
namespace {

// DEVPKEY_Device_LocationPaths, a list of strings.
constexpr DEVPROPKEY kLocationPaths = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 37};
// How far up the device tree the path is looked for: the HID device, the
// USB interface, the USB device.
constexpr int kLevels = 4;

// The first path of the node's list, in ASCII (the paths are); empty when
// it has none.
std::string FirstLocationPath(const HidApi& api, DEVINST node) {
  DEVPROPTYPE type = 0;
  ULONG size = 0;
  // A query with no buffer must answer CR_BUFFER_SMALL and give the size in bytes; any other type,
  // or a list shorter than one character, counts as no path.
  if (api.getDevNodeProperty(node, &kLocationPaths, &type, nullptr, &size, 0) != CR_BUFFER_SMALL ||
      type != DEVPROP_TYPE_STRING_LIST || size < sizeof(WCHAR))
    return {};
  const ULONG count = size / sizeof(WCHAR);
  // One more element than the property holds: for 10 bytes, count is 5 and 6 WCHARs are allocated,
  // so a terminator fits even if the list lacks one.
  std::unique_ptr<WCHAR[]> wide(new (std::nothrow) WCHAR[count + 1]);
  std::unique_ptr<char[]> text(new (std::nothrow) char[count + 1]);
  if (!wide || !text) return {};
  if (api.getDevNodeProperty(node, &kLocationPaths, &type, reinterpret_cast<PBYTE>(wide.get()),
                             &size, 0) != CR_SUCCESS)
    return {};
  // This terminator stops the copy below even when the list is not terminated; the copy ends at
  // the first null, so only the first string is kept.
  wide[count] = 0;
  ULONG length = 0;
  for (; wide[length] != 0; ++length)
    text[length] = wide[length] < 0x80 ? static_cast<char>(wide[length]) : '?';
  text[length] = '\0';
  return std::string(text.get());
}

}  // namespace

std::string LocationPath(const HidApi& api, DEVINST device) {
  // Either entry point may be missing; no path is then reported.
  if (!api.getParent || !api.getDevNodeProperty) return {};
  DEVINST node = device;
  for (int level = 0; level < kLevels; ++level) {
    std::string path = FirstLocationPath(api, node);
    if (!path.empty()) return path;
    DEVINST parent = 0;
    // A failed parent lookup, as at the root, ends the climb.
    if (api.getParent(&parent, node, 0) != CR_SUCCESS) break;
    node = parent;
  }
  return {};
}

std::string LocationPathOfInterface(const HidApi& api, const std::string& interfacePath) {
  const HDEVINFO set =
      api.getClassDevs(&api.hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return {};
  std::string found;
  SP_DEVICE_INTERFACE_DATA interfaceData{};
  interfaceData.cbSize = sizeof interfaceData;
  for (DWORD index = 0;
       api.enumDeviceInterfaces(set, nullptr, &api.hidClass, index, &interfaceData); ++index) {
    DWORD size = 0;
    // Asked with no buffer, only to learn the detail's size; an interface too small to hold the
    // header is skipped.
    api.getDeviceInterfaceDetail(set, &interfaceData, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) continue;
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]);
    if (!buffer) break;
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.get());
    // cbSize is the fixed header size, not the size of the whole buffer.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    SP_DEVINFO_DATA node{};
    node.cbSize = sizeof node;
    if (api.getDeviceInterfaceDetail(set, &interfaceData, detail, size, nullptr, &node) &&
        interfacePath == detail->DevicePath) {
      // Read while the set still lives, before destroyDeviceInfoList below.
      found = LocationPath(api, node.DevInst);
      break;
    }
  }
  api.destroyDeviceInfoList(set);
  return found;
}

}  // namespace quillon
