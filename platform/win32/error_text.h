#pragma once
// A Win32 error code as a person reads it: "error 1167: The device is not
// connected."

#include <windows.h>

#include <array>

namespace quillon {

// A fixed buffer, so that no allocation can fail while an error is told.
using ErrorText = std::array<char, 256>;

ErrorText DescribeError(DWORD error);

}  // namespace quillon
