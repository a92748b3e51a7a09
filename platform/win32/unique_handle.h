#pragma once
// One owner for every kind of Win32 handle the program holds: it releases
// the handle once, when it goes out of scope. A kind is a small traits type
// that names the handle's type, its "none" value and how it is released.

#include <windows.h>

#include <utility>

namespace quillon {

template <typename Traits>
class UniqueResource {
 public:
  using Value = typename Traits::Value;

  UniqueResource() = default;
  explicit UniqueResource(Value value, Traits traits = {})
      : value_(value), traits_(std::move(traits)) {}
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  UniqueResource(UniqueResource&& other) noexcept
      : value_(std::exchange(other.value_, Traits::None())), traits_(std::move(other.traits_)) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    std::swap(value_, other.value_);
    std::swap(traits_, other.traits_);
    return *this;
  }
  ~UniqueResource() {
    if (value_ != Traits::None()) traits_.Release(value_);
  }

  Value get() const { return value_; }
  explicit operator bool() const { return value_ != Traits::None(); }

 private:
  Value value_ = Traits::None();
  Traits traits_{};
};

// Kernel objects whose failure value is null: events, threads, processes.
struct KernelHandleTraits {
  using Value = HANDLE;
  static Value None() { return nullptr; }
  static void Release(Value handle) { CloseHandle(handle); }
};

// Files and pipes: CreateFile and CreateNamedPipe fail with INVALID_HANDLE_VALUE.
struct FileHandleTraits {
  using Value = HANDLE;
  static Value None() { return INVALID_HANDLE_VALUE; }
  static void Release(Value handle) { CloseHandle(handle); }
};

struct ModuleTraits {
  using Value = HMODULE;
  static Value None() { return nullptr; }
  static void Release(Value module) { FreeLibrary(module); }
};

using UniqueFile = UniqueResource<FileHandleTraits>;
using UniqueEvent = UniqueResource<KernelHandleTraits>;
using UniqueThread = UniqueResource<KernelHandleTraits>;
using UniqueProcess = UniqueResource<KernelHandleTraits>;
using UniqueModule = UniqueResource<ModuleTraits>;

}  // namespace quillon
