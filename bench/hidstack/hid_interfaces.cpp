/*
 * Walks the HID device interfaces present now through SetupAPI and returns the device path of the
 * first one whose vendor and product ids both match. It returns nothing when the class list cannot
 * be built or when no interface matches.
 */
#include "bench/hidstack/hid_interfaces.h"

#include <windows.h>

#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
}

#include <vector>

#include "platform/win32/unique_handle.h"

namespace quillon::stack {

std::optional<std::string> FindInterface(std::uint16_t vendorId, std::uint16_t productId) {
  GUID hidClass;
  HidD_GetHidGuid(&hidClass);
  HDEVINFO set =
      SetupDiGetClassDevsA(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::string> found;
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  // The loop ends at the first match or when enumeration has no interface at `index`.
  for (DWORD index = 0;
       !found && SetupDiEnumDeviceInterfaces(set, nullptr, &hidClass, index, &data); ++index) {
    DWORD size = 0;
    // This first call only asks for the size the detail needs, so its failure is expected. A size
    // below the fixed part of the structure skips the interface.
    SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) continue;
    std::vector<std::uint8_t> buffer(size);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
    // cbSize must be the size of the fixed structure, not of the whole buffer, or SetupAPI refuses
    // the second call.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size, nullptr, nullptr)) continue;
    // An interface that cannot be opened for read and write, or whose attributes cannot be read,
    // is skipped rather than ending the search.
    UniqueFile file(CreateFileA(detail->DevicePath, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr));
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (file && HidD_GetAttributes(file.get(), &attributes) && attributes.VendorID == vendorId &&
        attributes.ProductID == productId)
      found = detail->DevicePath;
  }
  SetupDiDestroyDeviceInfoList(set);
  return found;
}

}  // namespace quillon::stack
