#pragma once
// The adapter's update protocol: everything the adapter's own firmware
// expects to see on the wire. Nothing else in the program spells these out.

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillon::protocol {

// Every command is one HID output report; every answer one HID input report.
inline constexpr std::size_t kReportSize = 65;
inline constexpr std::uint8_t kReportId = 0x00;
inline constexpr std::uint8_t kLeadByte = 0xCB;

enum Command : std::uint8_t {
  kBeginProgramming = 0x00,
  kWrite = 0x02,
  kQueryDevice = 0x03,
  kQueryChecksum = 0x04,
  kReset = 0x05,
};

// Report layout of a write command.
inline constexpr std::size_t kWriteAddressHigh = 3;
inline constexpr std::size_t kWriteAddressLow = 4;
inline constexpr std::size_t kWriteCount = 5;
inline constexpr std::size_t kWriteData = 9;
inline constexpr std::size_t kMaxWriteCount = 56;

// The adapter's update firmware accepts writes only after a begin-programming
// command that carries these four bytes (report bytes 3 to 6).
inline constexpr std::array<std::uint8_t, 4> kUnlockValue{0x4B, 0x1D, 0xE3, 0x70};

// Signed images are stored XORed with this byte; it is the one the adapter's
// vendor scrambles its images with.
inline constexpr std::uint8_t kScrambleConstant = 0x5C;

// USB identities as the HID attributes report them.
inline constexpr std::uint16_t kUpdateModeVendorId = 0x1A34;
inline constexpr std::uint16_t kUpdateModeProductId = 0xF516;
inline constexpr std::uint16_t kNormalModeVendorId = 0x0079;
inline constexpr std::array<std::uint16_t, 4> kNormalModeProductIds{0x1843, 0x1844, 0x1845, 0x1846};

// The normal-mode request: three indexed-string requests for one string index,
// each with its own buffer length, in this order. The adapter's normal-mode
// firmware takes this sequence as the order to restart in update mode.
inline constexpr std::uint8_t kNormalModeStringIndex = 0x22;
inline constexpr std::array<std::uint8_t, 3> kNormalModeRequestLengths{16, 64, 200};

}  // namespace quillon::protocol
