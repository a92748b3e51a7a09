#include "hid_api_win32.h"

namespace quillon {
namespace {

// Only the system directory is searched: a hid.dll or setupapi.dll next to
// the program or in the current directory is never loaded.
HMODULE LoadSystemLibrary(const char* name) {
  return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

template <typename Function>
bool Resolve(HMODULE module, const char* name, Function& function) {
  // Through void*: the entry point's real type is known only to the caller.
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return function != nullptr;
}

}  // namespace

std::shared_ptr<const HidApi> HidApi::Load() {
  auto api = std::make_shared<HidApi>();
  api->hid = LoadSystemLibrary("hid.dll");
  api->setupApi = LoadSystemLibrary("setupapi.dll");
  if (!api->hid || !api->setupApi) return nullptr;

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
