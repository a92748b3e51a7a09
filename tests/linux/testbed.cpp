/*
 * Wraps a umockdev testbed: device records are added from text, devices are removed with a
 * "remove" uevent first, ioctl handlers are attached to and detached from nodes, and /dev paths
 * are resolved to files under the testbed root. GLib errors become std::runtime_error naming the
 * step that failed.
 */
#include "tests/linux/testbed.h"

#include <unistd.h>

#include <climits>
#include <stdexcept>

namespace quillon::test {
namespace {

void ThrowOn(GError* error, const std::string& what) {
  if (!error) return;
  // The message is copied out before g_error_free, since the GError's text is freed with it.
  const std::string message = what + ": " + error->message;
  g_error_free(error);
  throw std::runtime_error(message);
}

}  // namespace

Testbed::Testbed() : testbed_(umockdev_testbed_new()) {
  gchar* root = umockdev_testbed_get_root_dir(testbed_);
  // root_ keeps its own copy, so the returned gchar string can be freed at once.
  root_ = root;
  g_free(root);
}

Testbed::~Testbed() { g_object_unref(testbed_); }

void Testbed::Add(const std::string& records) {
  GError* error = nullptr;
  umockdev_testbed_add_from_string(testbed_, records.c_str(), &error);
  ThrowOn(error, "adding devices to the testbed");
}

void Testbed::Remove(const std::vector<std::string>& syspathsChildrenFirst) {
  // Each device gets its remove uevent before it is deleted, and callers list children before
  // their parents.
  for (const std::string& syspath : syspathsChildrenFirst) {
    umockdev_testbed_uevent(testbed_, syspath.c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, syspath.c_str());
  }
}

void Testbed::Attach(const std::string& node, UMockdevIoctlBase* handler) {
  GError* error = nullptr;
  umockdev_testbed_attach_ioctl(testbed_, node.c_str(), handler, &error);
  ThrowOn(error, "attaching a handler to " + node);
}

void Testbed::Detach(const std::string& node) {
  GError* error = nullptr;
  umockdev_testbed_detach_ioctl(testbed_, node.c_str(), &error);
  // A failed detach is dropped silently rather than thrown.
  if (error) g_error_free(error);
}

int Testbed::DeviceFd(const std::string& node) {
  return umockdev_testbed_get_dev_fd(testbed_, node.c_str());
}

std::string Testbed::Resolve(const std::string& node) const {
  char target[PATH_MAX];
  const std::string link = root_ + node;
  // readlink writes no terminator, so one byte is kept back for it; a path that is not a link
  // resolves to root_ plus the node itself.
  const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  if (length < 0) return link;
  target[length] = '\0';
  return target;
}

}  // namespace quillon::test
