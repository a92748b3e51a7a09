#pragma once
// The few entry points of hid.dll and setupapi.dll the program uses, looked
// up at run time in copies loaded from the system directory alone.

#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>
extern "C" {
#include <hidsdi.h>
}

#include <memory>

#include "platform/win32/unique_handle.h"

namespace quillon {

struct HidApi {
  // Null when either library or any entry point is missing.
  static std::shared_ptr<const HidApi> Load();

  UniqueModule hid;
  UniqueModule setupApi;
  GUID hidClass{};

  decltype(&::SetupDiGetClassDevsA) getClassDevs = nullptr;
  decltype(&::SetupDiEnumDeviceInterfaces) enumDeviceInterfaces = nullptr;
  decltype(&::SetupDiGetDeviceInterfaceDetailA) getDeviceInterfaceDetail = nullptr;
  decltype(&::SetupDiDestroyDeviceInfoList) destroyDeviceInfoList = nullptr;
  decltype(&::HidD_GetAttributes) getAttributes = nullptr;
  decltype(&::HidD_GetIndexedString) getIndexedString = nullptr;
  decltype(&::HidD_FlushQueue) flushQueue = nullptr;
  // Only for the port a device is plugged into: null where setupapi.dll
  // lacks them, and then no device tells its port.
  decltype(&::CM_Get_Parent) getParent = nullptr;
  decltype(&::CM_Get_DevNode_PropertyW) getDevNodeProperty = nullptr;
};

}  // namespace quillon
