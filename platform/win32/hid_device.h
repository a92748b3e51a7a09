#pragma once
// One HID interface opened for overlapped I/O. An interface whose open failed
// holds no handle, and every call on it fails. Like the system's own error
// state, the device keeps the call that failed last and its error code.

#include <memory>
#include <string>

#include "platform/win32/hid_api.h"
#include "discovery/hid_system.h"
#include "platform/win32/bounded_io.h"
#include "platform/win32/unique_handle.h"

namespace quillon {

class Win32HidDevice : public HidDevice {
 public:
  // `openError` is CreateFileA's error when `file` is none.
  Win32HidDevice(std::shared_ptr<const HidApi> api, UniqueFile file, DWORD openError,
                 std::string path);

  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) override;
  bool ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) override;
  void DiscardQueuedInput() override;
  bool DropNextInput(std::chrono::milliseconds wait) override;
  std::string DescribeLastFailure() const override;
  bool GetAttributes(HidAttributes& attributes) override;
  bool GetIndexedString(std::uint8_t index, std::span<std::uint8_t> buffer) override;
  std::string_view Path() const override { return path_; }
  // The location path of the nearest device above the interface that has
  // one: its USB device's ("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)"). Read
  // at the first call: the window program never asks.
  std::string_view Port() const override;

 private:
  // Keep the failure, if it is one, and pass the outcome on.
  bool Keep(const char* call, bool succeeded);
  bool Keep(const TransferResult& transfer);
  // As Keep, and a transfer that moved other than one whole report failed.
  bool KeepWhole(TransferResult transfer);

  std::shared_ptr<const HidApi> api_;
  UniqueFile file_;
  // Every transfer of this handle waits on this one event.
  UniqueEvent transferDone_;
  // The system's HID stack refused to flush this handle's input queue.
  bool flushRefused_ = false;
  const char* failedCall_ = nullptr;
  DWORD error_ = ERROR_SUCCESS;
  std::string path_;
  mutable bool portRead_ = false;
  mutable std::string port_;
};

}  // namespace quillon
