// quillon-vhid-install: installs the virtual HID bus in this Wine prefix,
// once, from the INF beside the drivers, and waits until the bus is up.
//   quillon-vhid-install <path of quillon_vhid.inf>
// Run it in a Wine session other than the one that created the prefix: a
// driver installed during that first session starts only in the next one.
// Exit code: 0 the bus is up, 1 it could not be installed, 2 bad usage.

#include <windows.h>

#include <devguid.h>
#include <newdev.h>
#include <setupapi.h>

#include <cstdio>
#include <string>

#include "sim/vhid/adapter/virtual_hid_bus.h"

namespace {

constexpr wchar_t kBusHardwareId[] = L"Root\\QuillonVhidBus";
constexpr int kStartSeconds = 30;

bool Fail(const char* step) {
  std::fprintf(stderr, "quillon-vhid-install: %s failed (error %lu)\n", step, GetLastError());
  return false;
}

bool Install(const std::wstring& inf) {
  HDEVINFO set = SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_SYSTEM, nullptr);
  if (set == INVALID_HANDLE_VALUE) return Fail("SetupDiCreateDeviceInfoList");
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  // The hardware ID as a list of strings: itself, then an empty one.
  std::wstring ids(kBusHardwareId);
  ids.push_back(L'\0');
  ids.push_back(L'\0');
  const bool registered =
      (SetupDiCreateDeviceInfoW(set, L"System", &GUID_DEVCLASS_SYSTEM, nullptr, nullptr,
                                DICD_GENERATE_ID, &device) ||
       Fail("SetupDiCreateDeviceInfo")) &&
      (SetupDiSetDeviceRegistryPropertyW(set, &device, SPDRP_HARDWAREID,
                                         reinterpret_cast<const BYTE*>(ids.data()),
                                         static_cast<DWORD>(ids.size() * sizeof(wchar_t))) ||
       Fail("setting the hardware ID")) &&
      (SetupDiCallClassInstaller(DIF_REGISTERDEVICE, set, &device) || Fail("DIF_REGISTERDEVICE"));
  SetupDiDestroyDeviceInfoList(set);
  if (!registered) return false;
  BOOL reboot = FALSE;
  return UpdateDriverForPlugAndPlayDevicesW(nullptr, kBusHardwareId, inf.c_str(), INSTALLFLAG_FORCE,
                                            &reboot) ||
         Fail("UpdateDriverForPlugAndPlayDevices");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillon-vhid-install <path of quillon_vhid.inf>\n");
    return 2;
  }
  if (quillon::sim::VirtualHidBus::ControlPath()) {
    std::printf("the virtual HID bus is installed already\n");
    return 0;
  }
  wchar_t inf[MAX_PATH];
  if (GetFullPathNameW(argv[1], MAX_PATH, inf, nullptr) == 0 || !Install(inf)) return 1;
  if (!quillon::sim::VirtualHidBus::Open(kStartSeconds)) {
    std::fprintf(stderr, "quillon-vhid-install: the bus did not start within %d s\n",
                 kStartSeconds);
    return 1;
  }
  std::printf("the virtual HID bus is installed\n");
  return 0;
}
