/*
 * Linux platform for the command-line tool: one LinuxHidSystem serves HID access and lists the
 * nodes refused for lack of permission, and AccessAdvice gives the udev steps that grant access.
 */
#include "cli/platform.h"
#include "platform/linux/hid_system.h"

namespace quillon::cli {
namespace {

class LinuxPlatform final : public Platform {
 public:
  HidSystem& Hid() override { return hid_; }
  std::vector<DeniedNode> DeniedNodes() const override { return hid_.DeniedNodes(); }
  std::string AccessAdvice() const override {
    return "Install the udev rule 70-quillon.rules (cmake --install puts it in "
           "/etc/udev/rules.d),\n"
           "then run: sudo udevadm control --reload-rules && sudo udevadm trigger\n"
           "and plug the adapter in again.";
  }

 private:
  LinuxHidSystem hid_;
};

}  // namespace

// Each call makes a new platform with its own HID system and its own log of refused nodes.
std::unique_ptr<Platform> OpenPlatform() { return std::make_unique<LinuxPlatform>(); }

}  // namespace quillon::cli
