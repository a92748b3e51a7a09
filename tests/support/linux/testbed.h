#pragma once
// A umockdev testbed: a private /sys and /dev that libudev, hidraw and
// libusb see in this process and in the programs it starts, through the
// preload library that umockdev-wrapper put in place.

#include <umockdev.h>

#include <string>
#include <vector>

#include "tests/support/linux/unique_glib.h"

namespace quillon::test {

class Testbed {
 public:
  Testbed();

  // Devices in umockdev's record format; each gets its "add" uevent.
  void Add(const std::string& records);
  // Unplugs the devices, children first: a "remove" uevent, then gone.
  void Remove(const std::vector<std::string>& syspathsChildrenFirst);
  // Answers the node's read, write and ioctl calls with `handler`; attach it
  // before the node is added.
  void Attach(const std::string& node, UMockdevIoctlBase* handler);
  void Detach(const std::string& node);
  // The pty master behind a node added without content.
  int DeviceFd(const std::string& node);
  // Where the node really is: the testbed's /dev holds links.
  std::string Resolve(const std::string& node) const;

  UMockdevTestbed* get() const { return testbed_.get(); }

 private:
  const UniqueGObject<UMockdevTestbed> testbed_;
  std::string root_;
};

}  // namespace quillon::test
