#pragma once
// The descriptors the adapter shows on the bus: one configuration with one
// HID interface, an interrupt IN and an interrupt OUT endpoint, and a
// vendor-page report descriptor without report IDs whose input and output
// reports have the lengths given (64 bytes each on a real adapter). The
// endpoints ask to be polled every `pollInterval` frames (bInterval; 1 ms
// each at full speed).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "discovery/hid_system.h"
#include "sim/model/report_lengths.h"

namespace quillon::sim {

inline constexpr std::uint8_t kInEndpoint = 0x81;
inline constexpr std::uint8_t kOutEndpoint = 0x02;
inline constexpr std::uint16_t kMaxPacket = 64;

std::vector<std::uint8_t> DeviceDescriptor(const HidAttributes& ids);
std::vector<std::uint8_t> ReportDescriptor(const ReportLengths& lengths);
// The HID class descriptor, as it also stands inside the configuration.
std::vector<std::uint8_t> HidDescriptor(const ReportLengths& lengths);
// The configuration with its interface, HID and endpoint descriptors.
std::vector<std::uint8_t> ConfigurationDescriptor(const ReportLengths& lengths,
                                                  std::uint8_t pollInterval);
std::vector<std::uint8_t> EndpointDescriptor(std::uint8_t address, std::uint8_t pollInterval);

}  // namespace quillon::sim
