/*
 * Reads whole files while capping how many bytes are taken in, and writes a file by filling a
 * temporary beside it and renaming it over the target. ReadAtMost is the shared reader: it stops
 * one byte past a limit so callers can tell an overlong file, and it reports the stat size of
 * regular files. ReadFileOfSize demands an exact length after a callback has seen the leading
 * bytes, while ReadTextFile only enforces a cap. WriteFileReplacing creates, fills and renames a
 * TemporaryFile in that order, and the temporary is removed if any step throws.
 */
#include "tools/binary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "tools/tool_error.h"

namespace quillon::image_tools {
namespace {

std::string SystemError(const std::string& path, const char* action) {
  // strerror reads errno, so this must run before any other system call that could change it; the
  // read path builds its message before close for this reason.
  return path + ": cannot " + action + ": " + std::strerror(errno);
}

// Closes and removes the temporary unless it was renamed into place.
class TemporaryFile {
 public:
  // mkstemp rewrites the six X's in place, so path_ must be writable; target "img" yields a name
  // such as "img.a1B2c3" in the target's own directory.
  explicit TemporaryFile(const std::string& target) : path_(target + ".XXXXXX") {
    descriptor_ = ::mkstemp(path_.data());
    if (descriptor_ < 0) throw ToolError(SystemError(target, "create a temporary beside it"));
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!renamed_) ::unlink(path_.c_str());
  }

  void Write(std::span<const std::uint8_t> bytes, const std::string& target) {
    while (!bytes.empty()) {
      // A short write is not an error: the span advances past what was written and the rest is
      // retried.
      const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        throw ToolError(SystemError(target, "write"));
      }
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
  }

  void RenameOver(const std::string& target) {
    // mkstemp creates the file readable by the owner only; an image is an
    // ordinary file like any other the user makes.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(descriptor_, 0666 & ~mask) != 0) throw ToolError(SystemError(target, "write"));
    const int closed = ::close(descriptor_);
    // Cleared before the result is checked so the destructor never closes the descriptor a second
    // time.
    descriptor_ = -1;
    if (closed != 0) throw ToolError(SystemError(target, "write"));
    if (::rename(path_.c_str(), target.c_str()) != 0)
      throw ToolError(SystemError(target, "replace"));
    // Set only after rename succeeds; otherwise the destructor unlinks the temporary.
    renamed_ = true;
  }

 private:
  std::string path_;
  int descriptor_ = -1;
  bool renamed_ = false;
};

constexpr std::size_t kReadChunk = 64 * 1024;

// Up to `limit` + 1 bytes of the file, so that a caller can tell a file
// longer than `limit`; `size` is the whole file's size when it is a
// regular file, and empty otherwise.
std::vector<std::uint8_t> ReadAtMost(const std::string& path, std::size_t limit,
                                     std::optional<std::size_t>& size) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) throw ToolError(SystemError(path, "open"));
  // Grown as the file is read: the limit may be far more than an image.
  std::vector<std::uint8_t> bytes;
  std::size_t filled = 0;
  while (filled < limit + 1) {
    // The buffer grows by 64 KiB capped at limit + 1: with limit 100000, reads fill 65536 bytes,
    // then up to 100001.
    if (filled == bytes.size()) bytes.resize(std::min(limit + 1, filled + kReadChunk));
    const ssize_t got = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const std::string message = SystemError(path, "read");
      ::close(descriptor);
      throw ToolError(message);
    }
    filled += static_cast<std::size_t>(got);
  }
  struct stat status {};
  // Pipes and devices report no meaningful size, so `size` stays empty for them.
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
    size = static_cast<std::size_t>(status.st_size);
  ::close(descriptor);
  bytes.resize(filled);
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> ReadFileOfSize(const std::string& path, std::size_t size,
                                         std::size_t lookAt,
                                         void (*refuse)(const std::string& path,
                                                        std::span<const std::uint8_t> bytes)) {
  std::optional<std::size_t> fileSize;
  std::vector<std::uint8_t> bytes = ReadAtMost(path, std::max(size, lookAt), fileSize);
  // The callback sees at most lookAt bytes, fewer for a short file, and may throw before the
  // length check.
  refuse(path, std::span(bytes).first(std::min(bytes.size(), lookAt)));
  if (bytes.size() != size) {
    // A longer file was cut at the read cap, so its true length comes from fstat: expecting 512
    // from a 600-byte regular file reports "got 600".
    const std::string got = bytes.size() <= size ? std::to_string(bytes.size())
                            : fileSize           ? std::to_string(*fileSize)
                                                 : "more";
    throw ToolError(path + ": expected " + std::to_string(size) + " bytes, got " + got);
  }
  return bytes;
}

std::string ReadTextFile(const std::string& path, std::size_t limit) {
  std::optional<std::size_t> fileSize;
  const std::vector<std::uint8_t> bytes = ReadAtMost(path, limit, fileSize);
  // Exactly `limit` bytes is accepted; only the extra byte marks a file as too long.
  if (bytes.size() > limit)
    throw ToolError(path + ": longer than " + std::to_string(limit) + " bytes");
  return std::string(bytes.begin(), bytes.end());
}

void WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes) {
  TemporaryFile temporary(path);
  temporary.Write(bytes, path);
  temporary.RenameOver(path);
}

}  // namespace quillon::image_tools
