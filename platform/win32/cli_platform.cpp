#include "cli/platform.h"
#include "platform/win32/hid_system.h"
#include "platform/win32/system_library.h"

namespace quillon::cli {
namespace {

// Every user may open a HID device on Windows; devices the system holds for
// itself (keyboards, mice) are not the adapter.
class Win32Platform final : public Platform {
 public:
  HidSystem& Hid() override { return hid_; }
  std::vector<DeniedNode> DeniedNodes() const override { return {}; }
  std::string AccessAdvice() const override { return {}; }

 private:
  Win32HidSystem hid_;
};

}  // namespace

std::unique_ptr<Platform> OpenPlatform() {
  // Users start the tool from wherever they saved it, where a planted DLL
  // may lie beside it: none is ever loaded from there.
  SearchSystemDirectoryOnly();
  return std::make_unique<Win32Platform>();
}

}  // namespace quillon::cli
