#pragma once
// The fuzz input, taken byte by byte from the front. Past its end every
// byte reads as zero, and zero always means the ordinary choice, so a short
// input describes a well-behaved adapter or a plain command line.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quillon::fuzz {

class FuzzInput {
 public:
  explicit FuzzInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t Byte() { return next_ < bytes_.size() ? bytes_[next_++] : 0; }
  bool AtEnd() const { return next_ >= bytes_.size(); }

  template <std::size_t N>
  void Fill(std::span<std::uint8_t, N> out) {
    for (std::uint8_t& b : out) b = Byte();
  }

  // Bytes up to the next zero byte (not included) or the end.
  std::string Text() {
    std::string text;
    while (next_ < bytes_.size()) {
      const char c = static_cast<char>(bytes_[next_++]);
      if (c == '\0') break;
      text.push_back(c);
    }
    return text;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t next_ = 0;
};

}  // namespace quillon::fuzz
