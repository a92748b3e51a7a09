// The test rig's setupapi.dll: the present HID interfaces are the ones the
// simulated-adapter program lists on its control pipe, their device paths
// its named pipes. Only what the program calls is here.

#define _SETUPAPI_  // define the entry points instead of importing them
#include <windows.h>
#include <setupapi.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "tests/e2e/hid_interface_class.h"
#include "tests/e2e/sim_control.h"

namespace {

using quillon::rig::ListedInterface;

// One snapshot of the simulator's interfaces, taken when the set is made.
struct InterfaceSet {
  static constexpr unsigned kTag = 0x51534554;  // tells a set from a stray handle
  unsigned tag = kTag;
  std::vector<ListedInterface> interfaces;
};

InterfaceSet* SetOf(HDEVINFO handle) {
  auto* set = static_cast<InterfaceSet*>(handle);
  return handle && handle != INVALID_HANDLE_VALUE && set->tag == InterfaceSet::kTag ? set : nullptr;
}

bool IsHidClass(const GUID* guid) {
  return guid && IsEqualGUID(*guid, quillon::rig::kHidInterfaceClass);
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* classGuid, PCSTR enumerator, HWND, DWORD flags) {
  auto* set = new (std::nothrow) InterfaceSet;
  if (!set) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  // Only device interfaces of the HID class exist here; asked for anything
  // else, the set is empty.
  if (IsHidClass(classGuid) && !enumerator && (flags & DIGCF_DEVICEINTERFACE)) {
    if (const auto list = quillon::rig::AskSimulator("list"))
      set->interfaces = quillon::rig::ParseInterfaceList(*list);
  }
  return set;
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO handle, PSP_DEVINFO_DATA, const GUID* classGuid,
                                        DWORD index, PSP_DEVICE_INTERFACE_DATA data) {
  InterfaceSet* set = SetOf(handle);
  if (!set) return Fail(ERROR_INVALID_HANDLE);
  if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
    return Fail(ERROR_INVALID_USER_BUFFER);
  if (!IsHidClass(classGuid) || index >= set->interfaces.size()) return Fail(ERROR_NO_MORE_ITEMS);
  data->InterfaceClassGuid = *classGuid;
  data->Flags = SPINT_ACTIVE;
  data->Reserved = index;
  return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO handle, PSP_DEVICE_INTERFACE_DATA data,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail,
                                             DWORD detailSize, PDWORD requiredSize,
                                             PSP_DEVINFO_DATA) {
  InterfaceSet* set = SetOf(handle);
  if (!set) return Fail(ERROR_INVALID_HANDLE);
  if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) ||
      data->Reserved >= set->interfaces.size())
    return Fail(ERROR_INVALID_PARAMETER);

  const std::string& path = set->interfaces[data->Reserved].path;
  const DWORD needed =
      static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1);
  if (requiredSize) *requiredSize = needed;
  if (!detail) return Fail(detailSize == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_USER_BUFFER);
  // The caller states the size of the structure's fixed part, as the system
  // demands; a wrong size is refused as it would be there.
  if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
    return Fail(ERROR_INVALID_USER_BUFFER);
  if (detailSize < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
  return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO handle) {
  InterfaceSet* set = SetOf(handle);
  if (!set) return Fail(ERROR_INVALID_HANDLE);
  set->tag = 0;
  delete set;
  return TRUE;
}
