// quillon-stack-scan-floor: what the scanner's idle cycles cost at least.
// For the given number of seconds it makes, cycle after cycle, exactly the
// calls one scanner cycle must make with the adapter in update mode present:
// a pause of 100 ms, then for every index a fresh SetupAPI enumeration, the
// interface's path, an open and its HID attributes, up to the end of the
// list; the adapter's handle is kept until the next cycle replaces it, every
// other one is closed.
//   quillon-stack-scan-floor <seconds>
// Prints the number of cycles made.

#include <windows.h>

#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
}

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

#include "engine/adapter_protocol.h"
#include "platform/win32/unique_handle.h"

namespace {

using quillon::UniqueFile;

// Interface number `index` of a fresh enumeration, opened; none at the end.
std::optional<UniqueFile> OpenInterface(const GUID& hidClass, DWORD index) {
  HDEVINFO set =
      SetupDiGetClassDevsA(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return std::nullopt;
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  std::optional<UniqueFile> opened;
  DWORD size = 0;
  if (SetupDiEnumDeviceInterfaces(set, nullptr, &hidClass, index, &data)) {
    SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &size, nullptr);
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.get());
    if (buffer && size >= sizeof *detail) {
      detail->cbSize = sizeof *detail;
      if (SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size, nullptr, nullptr))
        opened = UniqueFile(CreateFileA(detail->DevicePath, GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr));
    }
  }
  SetupDiDestroyDeviceInfoList(set);
  return opened;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillon-stack-scan-floor <seconds>\n");
    return 2;
  }
  const ULONGLONG end = GetTickCount64() + std::strtoull(argv[1], nullptr, 10) * 1000;
  GUID hidClass;
  HidD_GetHidGuid(&hidClass);
  UniqueFile published;
  unsigned cycles = 0;
  while (GetTickCount64() < end) {
    Sleep(100);
    UniqueFile candidate;
    for (DWORD index = 0;; ++index) {
      auto file = OpenInterface(hidClass, index);
      if (!file) break;
      HIDD_ATTRIBUTES attributes{};
      attributes.Size = sizeof attributes;
      if (!*file || !HidD_GetAttributes(file->get(), &attributes)) continue;
      if (attributes.VendorID == quillon::protocol::kUpdateModeVendorId &&
          attributes.ProductID == quillon::protocol::kUpdateModeProductId)
        candidate = std::move(*file);
    }
    published = std::move(candidate);
    ++cycles;
  }
  std::printf("%u\n", cycles);
  return 0;
}
