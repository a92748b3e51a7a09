#include "platform/win32/hid_system.h"

#include <new>

#include "platform/win32/hid_api.h"
#include "platform/win32/hid_device.h"

namespace quillon {
namespace {

// The detail structure's size field holds the size of its fixed header: 5 in
// the packed 32-bit layout, 8 in the 64-bit one.
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == (sizeof(void*) == 8 ? 8 : 5));

// Device-information sets are destroyed through setupapi.dll's own entry
// point, looked up at run time.
struct DeviceInfoSetTraits {
  using Value = HDEVINFO;
  static Value None() { return INVALID_HANDLE_VALUE; }
  void Release(Value set) const { destroy(set); }

  decltype(&::SetupDiDestroyDeviceInfoList) destroy = nullptr;
};

using UniqueDeviceInfoSet = UniqueResource<DeviceInfoSetTraits>;

}  // namespace

Win32HidSystem::Win32HidSystem() : api_(HidApi::Load()) {}

Win32HidSystem::~Win32HidSystem() = default;

std::unique_ptr<HidDevice> Win32HidSystem::OpenInterface(unsigned index) {
  if (!api_) return nullptr;
  const HidApi& api = *api_;

  // A fresh enumeration for every index: the present interfaces may change
  // between two calls.
  const UniqueDeviceInfoSet set(
      api.getClassDevs(&api.hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE),
      {api.destroyDeviceInfoList});
  if (!set) return nullptr;

  SP_DEVICE_INTERFACE_DATA interfaceData{};
  interfaceData.cbSize = sizeof interfaceData;
  if (!api.enumDeviceInterfaces(set.get(), nullptr, &api.hidClass, index, &interfaceData))
    return nullptr;

  // The first call only tells the size the path needs.
  DWORD size = 0;
  api.getDeviceInterfaceDetail(set.get(), &interfaceData, nullptr, 0, &size, nullptr);
  if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return nullptr;
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]);
  if (!buffer) return nullptr;
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.get());
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
  if (!api.getDeviceInterfaceDetail(set.get(), &interfaceData, detail, size, nullptr, nullptr))
    return nullptr;

  // A failed open still yields a device: the enumeration goes on past it.
  UniqueFile file(CreateFileA(detail->DevicePath, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr));
  const DWORD openError = file ? ERROR_SUCCESS : GetLastError();
  return std::make_unique<Win32HidDevice>(api_, std::move(file), openError, detail->DevicePath);
}

void Win32HidSystem::Sleep(std::chrono::milliseconds duration) {
  ::Sleep(static_cast<DWORD>(duration.count()));
}

}  // namespace quillon
