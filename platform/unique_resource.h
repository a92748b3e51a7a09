#pragma once
// One owner for every kind of system handle the program holds, on either
// system: it releases the handle once, when it goes out of scope. A kind is
// a small traits type that names the handle's type, its "none" value and how
// it is released; each system's folder names its kinds (unique_handle.h).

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

// The kind of most C libraries' objects: a pointer, null for none, given
// back by one call.
template <typename Object, auto Free>
struct PointerTraits {
  using Value = Object*;
  static Value None() { return nullptr; }
  static void Release(Value object) { Free(object); }
};

}  // namespace quillon
