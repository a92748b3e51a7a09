/*
 * Loads hid.dll and setupapi.dll, resolves the functions the Win32 HID system calls, and stores
 * the HID class GUID. If either library or any function is missing, the result is null.
 */
#include "hid_api_win32.h"

#include "system_library_win32.h"

namespace quillon {

std::shared_ptr<const HidApi> HidApi::Load() {
  auto api = std::make_shared<HidApi>();
  api->hid = LoadSystemLibrary("hid.dll");
  api->setupApi = LoadSystemLibrary("setupapi.dll");
  // Returning null drops api, whose destructor frees whichever library did load.
  if (!api->hid || !api->setupApi) return nullptr;

  // Needed once, to fill hidClass, so it stays local rather than kept in the API.
  decltype(&::HidD_GetHidGuid) getHidGuid = nullptr;
  const bool resolved =
      Resolve(api->setupApi, "SetupDiGetClassDevsA", api->getClassDevs) &&
      Resolve(api->setupApi, "SetupDiEnumDeviceInterfaces", api->enumDeviceInterfaces) &&
      Resolve(api->setupApi, "SetupDiGetDeviceInterfaceDetailA", api->getDeviceInterfaceDetail) &&
      Resolve(api->setupApi, "SetupDiDestroyDeviceInfoList", api->destroyDeviceInfoList) &&
      Resolve(api->hid, "HidD_GetHidGuid", getHidGuid) &&
      Resolve(api->hid, "HidD_GetAttributes", api->getAttributes) &&
      Resolve(api->hid, "HidD_GetIndexedString", api->getIndexedString);
  if (!resolved) return nullptr;

  getHidGuid(&api->hidClass);
  return api;
}

HidApi::~HidApi() {
  if (hid) FreeLibrary(hid);
  if (setupApi) FreeLibrary(setupApi);
}

}  // namespace quillon
