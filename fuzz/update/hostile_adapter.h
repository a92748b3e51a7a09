#pragma once
// An adapter whose every move the fuzz input decides: whether each report
// write and read succeeds, fails or runs out of time, what each answer
// says, and when the scanner publishes a fresh handle to it. It records
// every write and read of the current press.
//
// Each write takes one decision byte:
//   bits 0-1  0 or 1: the report arrives; 2: it fails and never arrives;
//             3: it runs out of time, but the report still arrives
//   bit 2     the scanner publishes a fresh handle after this call
//   bit 3     a query is answered with bytes of the input (16 for the
//             identity, 4 for the checksum) instead of the honest answer
// Each read takes one decision byte:
//   bits 0-1  0 or 1: the oldest answer waiting on this handle is read (none
//             waiting: the read runs out of time); 2: the read fails and the
//             oldest answer is lost; 3: it runs out of time and the answer
//             stays queued, so a later read gets it
//   bit 2     the scanner publishes a fresh handle after this call
// A read that fails leaves junk in the engine's buffer.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/device_handle.h"
#include "engine/firmware_image.h"
#include "engine/update_state.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/update/press_record.h"

namespace quillon::fuzz {

struct QueuedAnswer {
  Report report{};
  AnswerOrigin origin;
};

class HostileAdapter;

// One opened handle; like a HID handle, it keeps its own queue of the input
// reports that arrived while it was open.
class HostileHandle final : public DeviceHandle {
 public:
  HostileHandle(HostileAdapter& adapter, int number) : adapter_(adapter), number_(number) {}
  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) override;
  bool ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) override;
  void DiscardQueuedInput() override { queued_.clear(); }
  std::string DescribeLastFailure() const override { return lastFailure_; }

 private:
  friend class HostileAdapter;
  HostileAdapter& adapter_;
  const int number_;
  std::deque<QueuedAnswer> queued_;
  std::string lastFailure_;
};

class HostileAdapter {
 public:
  HostileAdapter(FuzzInput& input, const DeviceIdentity& identity, PublishedDevice& device)
      : input_(input), identity_(identity), device_(device) {
    flash_.fill(0xFF);
  }

  // Starts the record of a press.
  void BeginPress(int press);
  // What the scanner does when it opens the adapter anew.
  void PublishFreshHandle();
  const std::vector<IoEvent>& Events() const { return events_; }

 private:
  friend class HostileHandle;
  bool Write(HostileHandle& handle, std::span<const std::uint8_t, protocol::kReportSize> report);
  bool Read(HostileHandle& handle, std::span<std::uint8_t, protocol::kReportSize> report);
  // Carries out a report that arrived.
  void Execute(const Report& report, bool answerFromInput);
  void Answer(std::uint8_t command, std::span<const std::uint8_t> payload);
  void AfterCall(std::uint8_t decision);

  FuzzInput& input_;
  const DeviceIdentity identity_;
  PublishedDevice& device_;
  std::vector<std::weak_ptr<HostileHandle>> opened_;  // those still open
  int handlesOpened_ = 0;
  std::array<std::uint8_t, kFlashSize> flash_;
  bool unlocked_ = false;
  int press_ = 0;
  std::vector<IoEvent> events_;
};

}  // namespace quillon::fuzz
