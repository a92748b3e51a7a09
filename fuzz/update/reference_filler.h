#pragma once
// The run-time library's generator as the adapter sees its filler, written
// out here on its own: the low byte of each value, state starting at 1.

#include <cstdint>

namespace quillon::fuzz {

class ReferenceFiller {
 public:
  std::uint8_t Next() {
    state_ = static_cast<std::uint32_t>(std::uint64_t{state_} * 214013 + 2531011);
    return static_cast<std::uint8_t>((state_ >> 16) & 0x7FFF);
  }
  void Skip(int count) {
    for (int i = 0; i < count; ++i) Next();
  }

 private:
  std::uint32_t state_ = 1;
};

}  // namespace quillon::fuzz
