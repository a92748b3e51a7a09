#pragma once
// The HID system of Windows: SetupAPI enumerates the present HID interfaces,
// hid.dll reads their attributes and strings, and reports move by
// overlapped file I/O with a bounded wait.

#include <memory>

#include "discovery/hid_system.h"

namespace quillon {

struct HidApi;

class Win32HidSystem : public HidSystem {
 public:
  // Loads hid.dll and setupapi.dll from the system directory only, never
  // from the program's folder or the current directory, where a planted copy
  // could sit. When they cannot be loaded, no interface is ever found.
  Win32HidSystem();
  ~Win32HidSystem() override;

  std::unique_ptr<HidDevice> OpenInterface(unsigned index) override;
  void Sleep(std::chrono::milliseconds duration) override;

 private:
  // Shared with every device opened, so the libraries stay loaded while a
  // published handle is still in use.
  std::shared_ptr<const HidApi> api_;
};

}  // namespace quillon
