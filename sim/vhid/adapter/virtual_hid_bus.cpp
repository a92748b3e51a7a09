/*
 * Reaches the bus driver's control device: it finds the control interface through SetupAPI, opens
 * it, and turns each operation into one synchronous DeviceIoControl on the object's own handle,
 * filling the fixed structures of the driver interface. Reports and answers longer than
 * VHID_MAX_REPORT are cut to that length. The free helpers find a device's HID interfaces by a
 * lowercased path pattern, set the location-path property on a HID interface's device, and check
 * whether its attributes can be read.
 */
#include "sim/vhid/adapter/virtual_hid_bus.h"

#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
// Documented in SetupAPI since Vista; MinGW-w64's header lacks it.
WINBOOL WINAPI SetupDiSetDevicePropertyW(HDEVINFO set, PSP_DEVINFO_DATA device,
                                         const DEVPROPKEY* key, DEVPROPTYPE type,
                                         const BYTE* buffer, DWORD size, DWORD flags);
}

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cwchar>
#include <memory>

namespace quillon::sim {
namespace {

// The device interface paths of one interface class that are present now.
std::vector<std::string> PresentInterfaces(const GUID& interfaceClass) {
  std::vector<std::string> paths;
  HDEVINFO set = SetupDiGetClassDevsA(&interfaceClass, nullptr, nullptr,
                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return paths;
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  // Enumeration ends when the call fails at the first index past the last interface.
  for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, index, &data);
       ++index) {
    DWORD size = 0;
    // The first call, with no buffer, fails on purpose and only reports the needed size; a size
    // below the fixed header means the query failed, so that interface is skipped.
    SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) continue;
    std::vector<std::uint8_t> buffer(size);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
    // cbSize must be the fixed structure's size, not the buffer's, or SetupAPI rejects the call.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size, nullptr, nullptr))
      paths.emplace_back(detail->DevicePath);
  }
  SetupDiDestroyDeviceInfoList(set);
  return paths;
}

std::string Lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::optional<std::string> VirtualHidBus::ControlPath() {
  // When several control interfaces are present, the first one listed is used.
  const auto paths = PresentInterfaces(VHID_CONTROL_INTERFACE);
  if (paths.empty()) return std::nullopt;
  return paths.front();
}

std::optional<VirtualHidBus> VirtualHidBus::Open(int seconds) {
  // The deadline is in tick milliseconds. With seconds 0 the loop tries once and then gives up; 20
  // allows 20000 ms.
  const ULONGLONG deadline = GetTickCount64() + seconds * 1000ULL;
  for (;;) {
    if (const auto path = ControlPath()) {
      // The handle is opened with no overlapped flag, so every Control call blocks until the
      // driver completes the request; NextRequest and SendInput wait this way.
      UniqueFile handle(CreateFileA(path->c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
      if (handle) return VirtualHidBus(std::move(handle));
    }
    if (GetTickCount64() >= deadline) return std::nullopt;
    // It retries every 50 ms, both when the interface is absent and when it cannot be opened yet.
    Sleep(50);
  }
}

bool VirtualHidBus::Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize) {
  // The byte count is not read; only the call's success counts.
  DWORD returned = 0;
  return DeviceIoControl(handle_.get(), code, const_cast<void*>(in), inSize, out, outSize,
                         &returned, nullptr) != FALSE;
}

std::optional<ULONG> VirtualHidBus::Plug(const DeviceIdentityOnBus& identity,
                                         const wchar_t* manufacturer, const wchar_t* product) {
  vhid_plug plug{};
  plug.vendor_id = identity.vendorId;
  plug.product_id = identity.productId;
  plug.version = identity.version;
  plug.input_length = identity.reportLength;
  plug.output_length = identity.reportLength;
  // At most VHID_MAX_STRING - 1 characters are copied into the zeroed structure, so the last
  // element stays 0 and a cut name is still terminated.
  std::wcsncpy(plug.manufacturer, manufacturer, VHID_MAX_STRING - 1);
  std::wcsncpy(plug.product, product, VHID_MAX_STRING - 1);
  plug.port = identity.port;
  ULONG serial = 0;
  if (!Control(IOCTL_VHID_PLUG, &plug, sizeof plug, &serial, sizeof serial)) return std::nullopt;
  return serial;
}

bool VirtualHidBus::Unplug(ULONG serial) {
  return Control(IOCTL_VHID_UNPLUG, &serial, sizeof serial, nullptr, 0);
}

bool VirtualHidBus::NextRequest(vhid_request& request, ULONG port) {
  return Control(IOCTL_VHID_NEXT_REQUEST, &port, sizeof port, &request, sizeof request);
}

std::optional<LONGLONG> VirtualHidBus::Answer(ULONG id, LONG status,
                                              std::span<const std::uint8_t> data,
                                              LONGLONG notBefore) {
  vhid_answer answer{};
  answer.not_before = notBefore;
  answer.id = id;
  answer.status = status;
  // Longer data is cut to VHID_MAX_REPORT bytes without an error.
  answer.length = static_cast<ULONG>(std::min<std::size_t>(data.size(), VHID_MAX_REPORT));
  std::copy_n(data.begin(), answer.length, answer.data);
  LONGLONG completed = 0;
  if (!Control(IOCTL_VHID_ANSWER, &answer, sizeof answer, &completed, sizeof completed))
    return std::nullopt;
  return completed;
}

std::optional<vhid_input_times> VirtualHidBus::SendInput(ULONG serial,
                                                         std::span<const std::uint8_t> report,
                                                         LONGLONG notBefore) {
  vhid_input input{};
  input.not_before = notBefore;
  input.serial = serial;
  input.length = static_cast<ULONG>(std::min<std::size_t>(report.size(), VHID_MAX_REPORT));
  std::copy_n(report.begin(), input.length, input.data);
  // The same structure is both input and output: the driver writes the report's times back into
  // it.
  if (!Control(IOCTL_VHID_INPUT_REPORT, &input, sizeof input, &input, sizeof input))
    return std::nullopt;
  return input.times;
}

bool VirtualHidBus::HoldAttributes(bool hold) {
  const ULONG value = hold ? 1 : 0;
  return Control(IOCTL_VHID_HOLD_ATTRIBUTES, &value, sizeof value, nullptr, 0);
}

std::vector<std::string> HidPathsOf(const DeviceIdentityOnBus& identity, ULONG serial) {
  GUID hidClass;
  HidD_GetHidGuid(&hidClass);
  char pattern[64];
  // Lowercase, zero-padded four-digit hex ids: vendor 0x1A2B, product 0x3C and serial 7 give
  // hid#vid_1a2b&pid_003c#7#, which is then searched for in each path lowercased.
  std::snprintf(pattern, sizeof pattern, "hid#vid_%04x&pid_%04x#%lu#", identity.vendorId,
                identity.productId, serial);
  std::vector<std::string> found;
  for (const std::string& path : PresentInterfaces(hidClass))
    if (Lower(path).find(pattern) != std::string::npos) found.push_back(path);
  return found;
}

bool GiveLocationPath(const std::string& path, std::uint16_t port) {
  // DEVPKEY_Device_LocationPaths, a list of strings.
  constexpr DEVPROPKEY kLocationPaths = {
      {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 37};
  GUID hidClass;
  HidD_GetHidGuid(&hidClass);
  const HDEVINFO set =
      SetupDiGetClassDevsA(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return false;
  // The string list is one path with an explicit null; c_str adds the second, so size + 1
  // characters hold the double-null end. Port 3 gives VHIDBUS(0)#PORT(3) and two nulls.
  const std::wstring paths = L"VHIDBUS(0)#PORT(" + std::to_wstring(port) + L")" + L'\0';
  SP_DEVICE_INTERFACE_DATA interfaceData{};
  interfaceData.cbSize = sizeof interfaceData;
  bool given = false;
  // The loop stops at the first interface whose path matches, ignoring case.
  for (DWORD i = 0;
       !given && SetupDiEnumDeviceInterfaces(set, nullptr, &hidClass, i, &interfaceData); ++i) {
    // A path too long for the fixed 1024-byte buffer fails the detail call, and that interface is
    // skipped.
    alignas(SP_DEVICE_INTERFACE_DETAIL_DATA_A) char detailBuffer[1024];
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(detailBuffer);
    detail->cbSize = sizeof *detail;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, detail, sizeof detailBuffer, nullptr,
                                          &device) ||
        Lower(detail->DevicePath) != Lower(path))
      continue;
    given = SetupDiSetDevicePropertyW(set, &device, &kLocationPaths, DEVPROP_TYPE_STRING_LIST,
                                      reinterpret_cast<const BYTE*>(paths.c_str()),
                                      static_cast<DWORD>((paths.size() + 1) * sizeof(wchar_t)), 0);
  }
  SetupDiDestroyDeviceInfoList(set);
  return given;
}

bool AttributesReadable(const std::string& path) {
  // If the open fails, the && stops before HidD_GetAttributes and the result is false.
  UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr));
  HIDD_ATTRIBUTES attributes{};
  attributes.Size = sizeof attributes;
  return file && HidD_GetAttributes(file.get(), &attributes);
}

}  // namespace quillon::sim
