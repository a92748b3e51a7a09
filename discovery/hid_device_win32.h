#pragma once
// One HID interface opened for overlapped I/O. An interface whose open failed
// holds no handle, and every call on it fails.

#include <memory>

#include "hid_api_win32.h"
#include "hid_system.h"
#include "win32_handle.h"

namespace quillon {

class Win32HidDevice : public HidDevice {
 public:
  Win32HidDevice(std::shared_ptr<const HidApi> api, UniqueHandle file)
      : api_(std::move(api)), file_(std::move(file)) {}

  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) override;
  bool ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) override;
  bool GetAttributes(HidAttributes& attributes) override;
  bool GetIndexedString(std::uint8_t index, std::span<std::uint8_t> buffer) override;

 private:
  std::shared_ptr<const HidApi> api_;
  UniqueHandle file_;
};

}  // namespace quillon
