#pragma once
// Filler for the report bytes a command leaves undefined: the classic
// linear congruential generator, never seeded, so every run of the program
// sends the same sequence on every platform.

#include <cstdint>

namespace quillon {

class FillerGenerator {
 public:
  std::uint8_t Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<std::uint8_t>((state_ >> 16) & 0x7FFF);
  }

 private:
  std::uint32_t state_ = 1;
};

}  // namespace quillon
