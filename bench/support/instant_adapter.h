#pragma once
// What the update benchmarks share: a window that shows nothing, and an
// adapter in update mode that takes every report at once and answers
// queries with a fixed identity and checksum, so that only the program's
// own work is timed.

#include <algorithm>
#include <cstdint>
#include <string>

#include "discovery/hid_system.h"
#include "engine/byte_order.h"
#include "engine/window_services.h"
#include "sim/model/sim_adapter.h"

namespace quillon::bench {

// Answers every question with yes and keeps only the last text shown.
class SilentWindow final : public WindowServices {
 public:
  PromptAnswer Prompt(const std::string& text, const std::string&, PromptStyle) override {
    lastShown = text;
    return PromptAnswer::Yes;
  }
  void ShowBusyCursor() override {}
  void ClearBusyCursor() override {}
  void SetUpdateButtonEnabled(bool) override {}

  std::string lastShown;
};

class InstantAdapter final : public HidDevice {
 public:
  explicit InstantAdapter(std::uint32_t checksum) : checksum_(checksum) {}
  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) override {
    lastCommand_ = report[2];
    return true;
  }
  bool ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) override {
    if (lastCommand_ == protocol::kQueryDevice) {
      const DeviceIdentity id = sim::DefaultIdentity();
      std::copy(id.bytes.begin(), id.bytes.end(), report.begin() + 1);
    } else {
      StoreBigEndian32(report.subspan<1, 4>(), checksum_);
    }
    return true;
  }
  bool GetAttributes(HidAttributes& attributes) override {
    attributes = {protocol::kUpdateModeVendorId, protocol::kUpdateModeProductId};
    return true;
  }
  bool GetIndexedString(std::uint8_t, std::span<std::uint8_t>) override { return false; }

 private:
  std::uint32_t checksum_;
  std::uint8_t lastCommand_ = 0;
};

}  // namespace quillon::bench
