/*
 * Lowers and raises the calling thread's effective capabilities that let root bypass file
 * permissions, and sets file modes for the lifetime of an object. The constructor clears both
 * capabilities and the destructor sets them again only if clearing succeeded.
 * GiveUpPermissionOverride instead drops them from the bounding set, using raw syscalls.
 */
#include "tests/support/linux/file_access.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillon::test {
namespace {

constexpr int kOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};

struct Capabilities {
  // Version 3 with pid 0 addresses the calling thread; its two data words hold 64 capability bits.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
};

bool Get(Capabilities& caps) { return syscall(SYS_capget, &caps.header, caps.data) == 0; }
bool Set(Capabilities& caps) { return syscall(SYS_capset, &caps.header, caps.data) == 0; }

}  // namespace

PermissionsEnforced::PermissionsEnforced() {
  if (geteuid() != 0) {
    active_ = true;  // permissions count already
    return;
  }
  Capabilities caps;
  if (!Get(caps)) return;
  // cap / 32 picks the data word and cap % 32 the bit within it.
  for (const int cap : kOverrides) caps.data[cap / 32].effective &= ~(1u << (cap % 32));
  // dropped_ is set only when capset worked, so the destructor never raises capabilities it did
  // not clear.
  dropped_ = active_ = Set(caps);
}

PermissionsEnforced::~PermissionsEnforced() {
  if (!dropped_) return;
  Capabilities caps;
  if (!Get(caps)) return;
  for (const int cap : kOverrides) caps.data[cap / 32].effective |= 1u << (cap % 32);
  Set(caps);
}

FileMode::FileMode(std::string path, mode_t mode) : path_(std::move(path)) {
  struct stat status {};
  if (stat(path_.c_str(), &status) == 0) old_ = status.st_mode & 07777;
  chmod(path_.c_str(), mode);
}

FileMode::~FileMode() { chmod(path_.c_str(), old_); }

bool GiveUpPermissionOverride() {
  // Raw system calls: this runs between fork and exec.
  if (syscall(SYS_geteuid) != 0) return true;
  // Out of the bounding set, they do not come back when the program starts.
  for (const int cap : kOverrides)
    if (syscall(SYS_prctl, PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
  return true;
}

}  // namespace quillon::test
