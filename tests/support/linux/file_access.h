#pragma once
// Makes file permissions count for the calling thread even when it runs as
// root, so that a test can take away the access to a device node: root's
// capabilities to override them are dropped while the object lives.
// Capabilities belong to a thread, so umockdev's own thread keeps them.

#include <string>
#include <sys/types.h>

namespace quillon::test {

class PermissionsEnforced {
 public:
  PermissionsEnforced();
  PermissionsEnforced(const PermissionsEnforced&) = delete;
  PermissionsEnforced& operator=(const PermissionsEnforced&) = delete;
  ~PermissionsEnforced();

  // False when this thread could not give up its capabilities.
  bool Active() const { return active_; }

 private:
  bool dropped_ = false;
  bool active_ = false;
};

// Sets the file's mode and puts the old one back when the object ends.
class FileMode {
 public:
  FileMode(std::string path, mode_t mode);
  FileMode(const FileMode&) = delete;
  FileMode& operator=(const FileMode&) = delete;
  ~FileMode();

 private:
  std::string path_;
  mode_t old_ = 0;
};

// For a program about to be started as root (between fork and exec, so
// with raw system calls only): its capabilities to override file
// permissions are gone for good. False when they could not be given up.
bool GiveUpPermissionOverride();

}  // namespace quillon::test
