#pragma once
// Header field values as they are written on the command line.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quillon::image_tools {

// One byte: hexadecimal with 0x (0x5A) or decimal (90), 0 to 255.
std::uint8_t ParseByteValue(std::string_view text);

// `count` bytes as 2*count hex digits in stored order: "4410" is 0x44 0x10.
std::vector<std::uint8_t> ParseHexBytes(std::string_view text, std::size_t count);

}  // namespace quillon::image_tools
