#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/record_file.h"

namespace quillon::cli {

std::FILE* CreateRecordFile(const std::string& path, bool replace, int& error) {
  // O_EXCL makes "not there" and "created" one step: no other program's
  // file is replaced between a look and the open.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
  const int descriptor = ::open(path.c_str(), flags, 0666);
  if (descriptor < 0) {
    error = errno;
    return nullptr;
  }
  std::FILE* file = ::fdopen(descriptor, "w");
  if (!file) {
    error = errno;
    ::close(descriptor);
  }
  return file;
}

}  // namespace quillon::cli
