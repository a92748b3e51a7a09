/*
 * Models the update-mode firmware behind one mutex. Write numbers each attempt, applies the vanish
 * and write faults, and sleeps for the per-report delay outside the lock; it then records the
 * report and runs its command through Execute. Query commands queue answers in answers_ through
 * Answer. Read waits on answered_ for the oldest answer or for the adapter to vanish. SimHandle
 * forwards a DeviceHandle's reads and writes here and keeps the handle counts.
 */
#include "sim/model/sim_adapter.h"

#include <algorithm>
#include <thread>

#include "engine/byte_order.h"

namespace quillon::sim {

// The flash starts erased, every byte 0xFF, which is the same state begin-programming leaves it
// in.
SimAdapter::SimAdapter(const DeviceIdentity& identity) : identity_(identity) { flash_.fill(0xFF); }

bool SimAdapter::Write(std::span<const std::uint8_t, protocol::kReportSize> report) {
  std::chrono::milliseconds delay;
  {
    std::lock_guard lock(mutex_);
    const int number = ++writes_;
    // With vanishAtReport 3, the third write vanishes the adapter and fails. Clearing the fault
    // lets a replugged adapter take writes again, and the notify wakes waiting reads so that they
    // fail at once.
    if (faults_.vanishAtReport != 0 && number >= faults_.vanishAtReport) {
      faults_.vanishAtReport = 0;  // once: it may be plugged in again
      vanished_ = true;
      answered_.notify_all();
    }
    // A failed write returns before anything is recorded, so it changes neither received_ nor the
    // flash, though writes_ has already counted it.
    if (vanished_ || number == faults_.failWriteAt) return false;
    delay = faults_.delayPerReport;
  }
  // The adapter's own time for the report, outside the lock so that reads
  // and the test's look-ups are not held up by it.
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  std::lock_guard lock(mutex_);
  Report copy;
  std::copy(report.begin(), report.end(), copy.begin());
  received_.push_back(copy);
  Execute(copy);
  return true;
}

void SimAdapter::Execute(const Report& report) {
  // Byte 1 must be the lead byte and byte 2 selects the command. A report with any other lead byte
  // stays in received_ but has no effect.
  if (report[1] != protocol::kLeadByte) return;
  switch (report[2]) {
    case protocol::kBeginProgramming:
      // A wrong unlock value relocks writes without erasing the flash, while the right one erases
      // all of it to 0xFF.
      unlocked_ = std::equal(protocol::kUnlockValue.begin(), protocol::kUnlockValue.end(),
                             report.begin() + 3);
      if (unlocked_) flash_.fill(0xFF);
      break;
    case protocol::kWrite: {
      // The address is big-endian. A write with address + count beyond kFlashSize is dropped
      // whole, not cut short; for example, count 16 at kFlashSize - 8 writes nothing.
      const std::size_t address =
          LoadBigEndian16(std::span(report).subspan<protocol::kWriteAddressHigh, 2>());
      const std::size_t count = report[protocol::kWriteCount];
      if (!unlocked_ || count == 0 || count > protocol::kMaxWriteCount ||
          address + count > kFlashSize)
        break;
      std::copy_n(report.begin() + protocol::kWriteData, count, flash_.begin() + address);
      break;
    }
    case protocol::kQueryDevice:
      Answer(identity_.bytes);
      break;
    case protocol::kQueryChecksum: {
      std::array<std::uint8_t, 4> bigEndian;
      // The answer is the flash's byte sum as four big-endian bytes after the report ID.
      StoreBigEndian32(bigEndian, ByteSum(flash_));
      Answer(bigEndian);
      break;
    }
    case protocol::kReset:
      // This only counts the reset and relocks writes; ModeSwitchingAdapter watches the count to
      // restart the adapter.
      ++resets_;
      unlocked_ = false;
      break;
    default:
      break;
  }
}

void SimAdapter::Answer(std::span<const std::uint8_t> payload) {
  // With neverAnswer, the query is still recorded and executed, but no answer is queued, so reads
  // wait out their limit and fail.
  if (faults_.neverAnswer) return;
  Report answer{};
  answer[0] = protocol::kReportId;
  std::copy(payload.begin(), payload.end(), answer.begin() + 1);
  answers_.push_back(answer);
  answered_.notify_all();
}

bool SimAdapter::Read(std::span<std::uint8_t, protocol::kReportSize> report,
                      std::chrono::milliseconds waitLimit) {
  std::unique_lock lock(mutex_);
  // Every read attempt is numbered, including one that times out.
  const int number = ++reads_;
  answered_.wait_for(lock, waitLimit, [this] { return vanished_ || !answers_.empty(); });
  if (vanished_ || answers_.empty()) return false;
  const Report answer = answers_.front();
  answers_.pop_front();
  // The failing read has already popped its answer, so the next read gets the one after it.
  if (number == faults_.failReadAt) return false;
  std::copy(answer.begin(), answer.end(), report.begin());
  return true;
}

void SimAdapter::SetFaults(const SimFaults& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
}

void SimAdapter::Vanish() {
  std::lock_guard lock(mutex_);
  vanished_ = true;
  answered_.notify_all();
}

void SimAdapter::Reappear() {
  std::lock_guard lock(mutex_);
  vanished_ = false;
  unlocked_ = false;
  // Clearing the queue means that no answer from before the unplug reaches a read afterwards.
  answers_.clear();
}

std::vector<Report> SimAdapter::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::array<std::uint8_t, kFlashSize> SimAdapter::Flash() const {
  std::lock_guard lock(mutex_);
  return flash_;
}

std::uint32_t SimAdapter::Checksum() const {
  std::lock_guard lock(mutex_);
  return ByteSum(flash_);
}

int SimAdapter::ResetCount() const {
  std::lock_guard lock(mutex_);
  return resets_;
}

bool SimAdapter::Vanished() const {
  std::lock_guard lock(mutex_);
  return vanished_;
}

int SimAdapter::OpenHandles() const {
  std::lock_guard lock(mutex_);
  return openHandles_;
}

int SimAdapter::HandlesOpened() const {
  std::lock_guard lock(mutex_);
  return handlesOpened_;
}

void SimAdapter::HandleOpened() {
  std::lock_guard lock(mutex_);
  ++openHandles_;
  ++handlesOpened_;
}

void SimAdapter::HandleClosed() {
  std::lock_guard lock(mutex_);
  --openHandles_;
}

class SimHandle final : public DeviceHandle {
 public:
  SimHandle(std::shared_ptr<SimAdapter> adapter, std::chrono::milliseconds waitLimit)
      : adapter_(std::move(adapter)), waitLimit_(waitLimit) {
    adapter_->HandleOpened();
  }
  // This balances the constructor's count, so OpenHandles drops when the last shared owner
  // releases the handle.
  ~SimHandle() override { adapter_->HandleClosed(); }

  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) override {
    return adapter_->Write(report);
  }
  bool ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) override {
    return adapter_->Read(report, waitLimit_);
  }

 private:
  std::shared_ptr<SimAdapter> adapter_;
  std::chrono::milliseconds waitLimit_;
};

std::shared_ptr<DeviceHandle> OpenSimHandle(std::shared_ptr<SimAdapter> adapter,
                                            std::chrono::milliseconds waitLimit) {
  return std::make_shared<SimHandle>(std::move(adapter), waitLimit);
}

DeviceIdentity DefaultIdentity() {
  DeviceIdentity identity;
  const std::array<std::uint8_t, 16> bytes{0x5A, 0x00, 0x44, 0x10, 'Q',  'U',  'I',  'L',
                                           'L',  'O',  'N',  '1',  0x11, 0x22, 0x33, 0x00};
  identity.bytes = bytes;
  return identity;
}

}  // namespace quillon::sim
