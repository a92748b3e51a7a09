#pragma once
// The device interface class of HID devices, as the system defines it.

#include <windows.h>

namespace quillon::rig {

inline constexpr GUID kHidInterfaceClass{
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

}  // namespace quillon::rig
