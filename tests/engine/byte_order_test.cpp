// The byte order of the adapter's checksum answer (big-endian) and of an
// image's checksum field (little-endian), both ways.

#include <gtest/gtest.h>

#include <array>

#include "engine/byte_order.h"

namespace quillon {
namespace {

TEST(ByteOrderTest, ThirtyTwoBits) {
  const std::array<std::uint8_t, 4> bytes{0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(LoadBigEndian32(bytes), 0x12345678u);
  EXPECT_EQ(LoadLittleEndian32(bytes), 0x78563412u);

  std::array<std::uint8_t, 4> stored{};
  StoreBigEndian32(stored, 0x12345678u);
  EXPECT_EQ(stored, bytes);
  StoreLittleEndian32(stored, 0x78563412u);
  EXPECT_EQ(stored, bytes);
}

TEST(ByteOrderTest, SixteenBits) {
  const std::array<std::uint8_t, 2> bytes{0xF5, 0x16};
  EXPECT_EQ(LoadBigEndian16(bytes), 0xF516u);
  EXPECT_EQ(LoadLittleEndian16(bytes), 0x16F5u);

  std::array<std::uint8_t, 2> stored{};
  StoreBigEndian16(stored, 0xF516u);
  EXPECT_EQ(stored, bytes);
  StoreLittleEndian16(stored, 0x16F5u);
  EXPECT_EQ(stored, bytes);
}

}  // namespace
}  // namespace quillon
