/*
 * Loads hid.dll and setupapi.dll through LoadSystemLibrary and resolves their entry points into
 * one shared, read-only HidApi. Every required entry point must resolve, or Load yields null. The
 * two port-lookup entry points are optional and are cleared together.
 */
#include "platform/win32/hid_api.h"

#include "platform/win32/system_library.h"

namespace quillon {

std::shared_ptr<const HidApi> HidApi::Load() {
  auto api = std::make_shared<HidApi>();
  api->hid = UniqueModule(LoadSystemLibrary("hid.dll"));
  api->setupApi = UniqueModule(LoadSystemLibrary("setupapi.dll"));
  // On a null return, any library that did load is freed with api's UniqueModule members.
  if (!api->hid || !api->setupApi) return nullptr;

  const HMODULE hid = api->hid.get();
  const HMODULE setupApi = api->setupApi.get();
  // HidD_GetHidGuid is used only once, here, so it stays a local.
  decltype(&::HidD_GetHidGuid) getHidGuid = nullptr;
  const bool resolved =
      Resolve(setupApi, "SetupDiGetClassDevsA", api->getClassDevs) &&
      Resolve(setupApi, "SetupDiEnumDeviceInterfaces", api->enumDeviceInterfaces) &&
      Resolve(setupApi, "SetupDiGetDeviceInterfaceDetailA", api->getDeviceInterfaceDetail) &&
      Resolve(setupApi, "SetupDiDestroyDeviceInfoList", api->destroyDeviceInfoList) &&
      Resolve(hid, "HidD_GetHidGuid", getHidGuid) &&
      Resolve(hid, "HidD_GetAttributes", api->getAttributes) &&
      Resolve(hid, "HidD_GetIndexedString", api->getIndexedString) &&
      Resolve(hid, "HidD_FlushQueue", api->flushQueue);
  if (!resolved) return nullptr;
  if (!Resolve(setupApi, "CM_Get_Parent", api->getParent) ||
      !Resolve(setupApi, "CM_Get_DevNode_PropertyW", api->getDevNodeProperty)) {
    // Both are cleared so that a device never has one without the other.
    api->getParent = nullptr;
    api->getDevNodeProperty = nullptr;
  }

  getHidGuid(&api->hidClass);
  return api;
}

}  // namespace quillon
