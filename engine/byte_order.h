/*
 * Converts between unsigned numbers and fixed-size byte spans in either byte order through two
 * generic loops, which every named function instantiates. The span extent fixes the byte count at
 * compile time, so a span of another static length does not convert.
 */
#pragma once
// Big- and little-endian numbers in byte buffers: the adapter's checksum
// answer is big-endian, an image's checksum little-endian.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillon {

namespace byte_order_detail {
template <typename Value, std::size_t N, bool BigEndian>
constexpr Value Load(std::span<const std::uint8_t, N> bytes) {
  Value value = 0;
  // Result position i, counted from the top byte, takes bytes[i] when big-endian and bytes[N-1-i]
  // when little-endian; {0x12, 0x34} gives 0x1234 big-endian and 0x3412 little-endian.
  for (std::size_t i = 0; i < N; ++i)
    value |= Value{bytes[BigEndian ? i : N - 1 - i]} << (8 * (N - 1 - i));
  return value;
}

template <std::size_t N, bool BigEndian, typename Value>
constexpr void Store(std::span<std::uint8_t, N> bytes, Value value) {
  // i counts bytes from the least significant, so StoreBigEndian16 of 0x1234 writes bytes[1]=0x34,
  // then bytes[0]=0x12.
  for (std::size_t i = 0; i < N; ++i)
    bytes[BigEndian ? N - 1 - i : i] = static_cast<std::uint8_t>(value >> (8 * i));
}
}  // namespace byte_order_detail

constexpr std::uint16_t LoadBigEndian16(std::span<const std::uint8_t, 2> bytes) {
  return byte_order_detail::Load<std::uint16_t, 2, true>(bytes);
}
constexpr std::uint32_t LoadBigEndian32(std::span<const std::uint8_t, 4> bytes) {
  return byte_order_detail::Load<std::uint32_t, 4, true>(bytes);
}
constexpr std::uint16_t LoadLittleEndian16(std::span<const std::uint8_t, 2> bytes) {
  return byte_order_detail::Load<std::uint16_t, 2, false>(bytes);
}
constexpr std::uint32_t LoadLittleEndian32(std::span<const std::uint8_t, 4> bytes) {
  return byte_order_detail::Load<std::uint32_t, 4, false>(bytes);
}

constexpr void StoreBigEndian16(std::span<std::uint8_t, 2> bytes, std::uint16_t value) {
  byte_order_detail::Store<2, true>(bytes, value);
}
constexpr void StoreBigEndian32(std::span<std::uint8_t, 4> bytes, std::uint32_t value) {
  byte_order_detail::Store<4, true>(bytes, value);
}
constexpr void StoreLittleEndian16(std::span<std::uint8_t, 2> bytes, std::uint16_t value) {
  byte_order_detail::Store<2, false>(bytes, value);
}
constexpr void StoreLittleEndian32(std::span<std::uint8_t, 4> bytes, std::uint32_t value) {
  byte_order_detail::Store<4, false>(bytes, value);
}

}  // namespace quillon
