#pragma once
// The filler generator written out once more for the tests, apart from the
// engine's own (engine/filler.h): the low byte of each value of the
// run-time library's linear congruential generator, from state 1.

#include <cstdint>

namespace quillon::rig {

class ReferenceFiller {
 public:
  std::uint8_t Next() {
    state_ = (state_ * 214013 + 2531011) % (std::uint64_t{1} << 32);
    return static_cast<std::uint8_t>((state_ / 65536) % 32768 % 256);
  }
  void Skip(int count) {
    for (int i = 0; i < count; ++i) Next();
  }

 private:
  std::uint64_t state_ = 1;
};

}  // namespace quillon::rig
