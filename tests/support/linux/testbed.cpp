/*
 * Wraps a umockdev testbed, turning its GError reports into exceptions for adding devices and
 * attaching handlers. Remove sends a "remove" uevent before deleting each device. Detach ignores
 * errors. Resolve follows the symlinks the testbed's /dev holds.
 */
#include "tests/support/linux/testbed.h"

#include <unistd.h>

#include <climits>
#include <stdexcept>

namespace quillon::test {
namespace {

// ThrowOn takes ownership of the error either way, so it is freed whether or not it throws; null
// means success.
void ThrowOn(GError* error, const std::string& what) {
  const UniqueGError owned(error);
  if (owned) throw std::runtime_error(what + ": " + owned.get()->message);
}

}  // namespace

Testbed::Testbed()
    : testbed_(umockdev_testbed_new()),
      root_(UniqueGString(umockdev_testbed_get_root_dir(testbed_.get())).get()) {}

void Testbed::Add(const std::string& records) {
  GError* error = nullptr;
  umockdev_testbed_add_from_string(testbed_.get(), records.c_str(), &error);
  ThrowOn(error, "adding devices to the testbed");
}

void Testbed::Remove(const std::vector<std::string>& syspathsChildrenFirst) {
  for (const std::string& syspath : syspathsChildrenFirst) {
    // The uevent goes out before the device leaves the testbed.
    umockdev_testbed_uevent(testbed_.get(), syspath.c_str(), "remove");
    umockdev_testbed_remove_device(testbed_.get(), syspath.c_str());
  }
}

void Testbed::Attach(const std::string& node, UMockdevIoctlBase* handler) {
  GError* error = nullptr;
  umockdev_testbed_attach_ioctl(testbed_.get(), node.c_str(), handler, &error);
  ThrowOn(error, "attaching a handler to " + node);
}

void Testbed::Detach(const std::string& node) {
  GError* error = nullptr;
  umockdev_testbed_detach_ioctl(testbed_.get(), node.c_str(), &error);
  // Errors are freed and dropped, since the destructors call this.
  const UniqueGError ignored(error);
}

int Testbed::DeviceFd(const std::string& node) {
  return umockdev_testbed_get_dev_fd(testbed_.get(), node.c_str());
}

std::string Testbed::Resolve(const std::string& node) const {
  char target[PATH_MAX];
  const std::string link = root_ + node;
  // One byte is kept for the terminator; when the node is no link, its testbed path is returned
  // unchanged.
  const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  if (length < 0) return link;
  target[length] = '\0';
  return target;
}

}  // namespace quillon::test
