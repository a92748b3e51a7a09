#pragma once
// Intel HEX records written as a toolchain writes them, for the tests that
// hand such files to the programs.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quillon::test {

// One record with its checksum and a line break: ":LLAAAATT<data>CC\n".
inline std::string IntelHexRecord(unsigned type, unsigned offset,
                                  const std::vector<unsigned char>& data) {
  std::vector<unsigned char> bytes{
      static_cast<unsigned char>(data.size()), static_cast<unsigned char>(offset >> 8),
      static_cast<unsigned char>(offset), static_cast<unsigned char>(type)};
  bytes.insert(bytes.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (const unsigned char byte : bytes) sum += byte;
  bytes.push_back(static_cast<unsigned char>(-sum));
  std::string line = ":";
  for (const unsigned char byte : bytes) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", byte);
    line += digits;
  }
  return line + "\n";
}

inline const std::string kIntelHexEnd = ":00000001FF\n";

}  // namespace quillon::test
