/*
 * Wraps another device handle and forwards every call to it. Writes and reads are also logged into
 * a session record, which this handle does not own and which must outlive it. Only reports are
 * logged; the other calls pass straight through.
 */
#pragma once
// An adapter's handle whose every report written and read goes into the
// adapter's record, as handle 1.

#include <memory>

#include "cli/session_record.h"
#include "engine/device_handle.h"

namespace quillon::cli {

class RecordedHandle final : public DeviceHandle {
 public:
  RecordedHandle(std::unique_ptr<DeviceHandle> handle, SessionRecord& record)
      : handle_(std::move(handle)), record_(record) {}

  // Forwards first, then logs the report with whether the write succeeded.
  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) override {
    const bool written = handle_->WriteReport(report);
    record_.Written(kNumber, report, written);
    return written;
  }
  bool ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) override {
    const bool read = handle_->ReadReport(report);
    // The report is logged only after a successful read. A failed read passes null, so the record
    // line has no report.
    record_.Read(kNumber, read ? report.data() : nullptr, read);
    return read;
  }
  void DiscardQueuedInput() override { handle_->DiscardQueuedInput(); }
  bool DropNextInput(std::chrono::milliseconds wait) override {
    return handle_->DropNextInput(wait);
  }
  std::chrono::milliseconds InputSettleTime() const override { return handle_->InputSettleTime(); }
  std::string DescribeLastFailure() const override { return handle_->DescribeLastFailure(); }

 private:
  // Every line from this handle uses number 1, since each adapter has its own record.
  static constexpr unsigned kNumber = 1;
  const std::unique_ptr<DeviceHandle> handle_;
  SessionRecord& record_;
};

}  // namespace quillon::cli
