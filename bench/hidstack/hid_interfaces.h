#pragma once
// The present HID interfaces, through the system's SetupAPI and hid.dll.

#include <cstdint>
#include <optional>
#include <string>

namespace quillon::stack {

// The path of the first present HID interface with these identifiers.
std::optional<std::string> FindInterface(std::uint16_t vendorId, std::uint16_t productId);

}  // namespace quillon::stack
