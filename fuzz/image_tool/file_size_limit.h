#pragma once
// Caps the size of any file the process writes while the object lives, so a
// write fails part-way as it would on a full disk. The signal the kernel
// sends on the failing write is ignored; the write then fails with EFBIG.

#include <signal.h>
#include <sys/resource.h>

#include <cstddef>

namespace quillon::fuzz {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

}  // namespace quillon::fuzz
