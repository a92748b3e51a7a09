#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#include "cli/record_file.h"

namespace quillon::cli {

std::FILE* CreateRecordFile(const std::string& path, bool replace, int& error) {
  // _O_EXCL makes "not there" and "created" one step: no other program's
  // file is replaced between a look and the open.
  const int flags = _O_WRONLY | _O_CREAT | _O_BINARY | (replace ? _O_TRUNC : _O_EXCL);
  const int descriptor = _open(path.c_str(), flags, _S_IREAD | _S_IWRITE);
  if (descriptor < 0) {
    error = errno;
    return nullptr;
  }
  std::FILE* file = _fdopen(descriptor, "wb");
  if (!file) {
    error = errno;
    _close(descriptor);
  }
  return file;
}

}  // namespace quillon::cli
