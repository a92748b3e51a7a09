#pragma once
// Owns a kernel handle (a file or an event) and closes it once.

#include <windows.h>

#include <utility>

namespace quillon {

class UniqueHandle {
 public:
  UniqueHandle() = default;
  // Takes either failure value, null or INVALID_HANDLE_VALUE, as empty.
  explicit UniqueHandle(HANDLE handle)
      : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~UniqueHandle() {
    if (handle_) CloseHandle(handle_);
  }

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace quillon
