#pragma once
// The virtual HID bus's control interface, from user mode: plugging and
// unplugging devices, serving their requests, sending their input reports.
// One object per thread: each has a handle of its own, and a device lives
// as long as the handle that plugged it.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/vhid/driver/virtual_hid_interface.h"
#include "platform/win32/unique_handle.h"

namespace quillon::sim {

struct DeviceIdentityOnBus {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t version = 0x0100;
  std::uint16_t reportLength = 64;  // input and output, without the report ID
  std::uint16_t port = 1;           // where it is plugged in
};

class VirtualHidBus {
 public:
  // Empty when the bus is not installed or not started.
  static std::optional<std::string> ControlPath();
  // Waits up to `seconds` for the bus to appear.
  static std::optional<VirtualHidBus> Open(int seconds);
  // How long the simulated adapter waits for it.
  static constexpr int kSimulatorWaitSeconds = 20;

  // The serial number of the new device, or nothing.
  std::optional<ULONG> Plug(const DeviceIdentityOnBus& identity, const wchar_t* manufacturer,
                            const wchar_t* product);
  bool Unplug(ULONG serial);
  // Blocks until a device on the port has a request.
  bool NextRequest(vhid_request& request, ULONG port);
  // The performance count at which the bus completed the request, or
  // nothing when it was not found. The bus holds it until `notBefore` (a
  // performance count; see vhid_answer).
  std::optional<LONGLONG> Answer(ULONG id, LONG status, std::span<const std::uint8_t> data = {},
                                 LONGLONG notBefore = 0);
  // Blocks until the HID class driver has taken the report; its times on
  // the way, or nothing when it was not taken. Held until `notBefore`.
  std::optional<vhid_input_times> SendInput(ULONG serial, std::span<const std::uint8_t> report,
                                            LONGLONG notBefore = 0);
  bool HoldAttributes(bool hold);

 private:
  explicit VirtualHidBus(UniqueFile handle) : handle_(std::move(handle)) {}
  bool Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize);

  UniqueFile handle_;
};

// The HID interface paths of the bus's device with this identity and
// serial number, as SetupAPI lists the present HID interfaces (none while
// the device is not, or not yet, there).
std::vector<std::string> HidPathsOf(const DeviceIdentityOnBus& identity, ULONG serial);
// Gives the HID interface's device the location path of its port on the
// bus, VHIDBUS(0)#PORT(<port>). The bus sets it on its own device; Windows
// finds it there by going up from the HID device, which Wine cannot
// (its CM_Get_Parent is a stub), so it is set on the HID device as well.
bool GiveLocationPath(const std::string& path, std::uint16_t port);
// True when the HID interface opens and answers HidD_GetAttributes.
bool AttributesReadable(const std::string& path);

}  // namespace quillon::sim
