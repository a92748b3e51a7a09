/*
 * Tracks what the simulated adapter shows on the bus, advancing lazily on the time each caller
 * passes in. AppearanceAt and TakeStringRequest first call Advance, which ends a restart that is
 * due and turns a reset counted by SimAdapter into a restart into normal mode. Restart keeps the
 * adapter absent until restartDoneAt_, and every change of presence bumps appearance_. The mutex
 * guards all of this state, while Unplug goes straight to SimAdapter under that object's own lock.
 */
#include "sim/model/mode_switching_adapter.h"

#include <algorithm>
#include <string_view>

namespace quillon::sim {

ModeSwitchingAdapter::ModeSwitchingAdapter(std::shared_ptr<SimAdapter> adapter,
                                           AdapterMode startMode, std::uint16_t normalModeProductId,
                                           std::chrono::milliseconds restartTime)
    : adapter_(std::move(adapter)),
      normalModeProductId_(normalModeProductId),
      restartTime_(restartTime),
      mode_(startMode),
      resetsSeen_(adapter_->ResetCount()) {}

AdapterAppearance ModeSwitchingAdapter::AppearanceAt(std::chrono::milliseconds now) {
  std::lock_guard lock(mutex_);
  Advance(now);
  // A vanished adapter shows Absent but keeps its appearance number; only PlugIn moves it on.
  if (adapter_->Vanished()) return {AdapterMode::Absent, appearance_};
  return {mode_, appearance_};
}

void ModeSwitchingAdapter::Unplug() { adapter_->Vanish(); }

void ModeSwitchingAdapter::PlugIn() {
  std::lock_guard lock(mutex_);
  adapter_->Reappear();
  // Setting mode_ to Update drops a pending restart, because Advance only ends a restart while
  // mode_ is Absent.
  mode_ = AdapterMode::Update;
  ++appearance_;
  sequenceProgress_ = 0;
  resetsSeen_ = adapter_->ResetCount();
}

HidAttributes ModeSwitchingAdapter::Attributes(AdapterMode mode) const {
  if (mode == AdapterMode::Update)
    return {protocol::kUpdateModeVendorId, protocol::kUpdateModeProductId};
  return {protocol::kNormalModeVendorId, normalModeProductId_};
}

bool ModeSwitchingAdapter::TakeStringRequest(std::uint8_t index, std::span<std::uint8_t> buffer,
                                             std::chrono::milliseconds now) {
  std::lock_guard lock(mutex_);
  Advance(now);
  // The request is recorded before the mode check, so requests in update mode or while absent also
  // appear in StringRequests and count toward failRequestAt_.
  requests_.push_back({index, buffer.size()});
  if (mode_ != AdapterMode::Normal || adapter_->Vanished()) return false;
  if (static_cast<int>(requests_.size()) == failRequestAt_) {
    sequenceProgress_ = 0;
    return false;
  }

  const auto& lengths = protocol::kNormalModeRequestLengths;
  const bool expected =
      index == protocol::kNormalModeStringIndex && buffer.size() == lengths[sequenceProgress_];
  const bool startsOver = index == protocol::kNormalModeStringIndex && buffer.size() == lengths[0];
  // With lengths {a, b, c}, requests of a, b and c in a row reach progress 3. A request of a
  // arriving at progress 2 restarts the count at 1, not 0, and any other request resets it to 0.
  sequenceProgress_ = expected ? sequenceProgress_ + 1 : (startsOver ? 1 : 0);

  // The answer is a UTF-16 name, cut to the buffer.
  constexpr std::string_view kName = "Quillon adapter";
  std::ranges::fill(buffer, 0);
  // Only the low byte of each UTF-16 unit is set, and the high byte stays 0 from the fill. A
  // 10-byte buffer holds "Quill".
  for (std::size_t i = 0; i < kName.size() && 2 * i < buffer.size(); ++i)
    buffer[2 * i] = static_cast<std::uint8_t>(kName[i]);

  // The request that completes the sequence is still answered before the adapter goes absent.
  if (sequenceProgress_ == lengths.size()) Restart(AdapterMode::Update, now);
  return true;
}

void ModeSwitchingAdapter::FailStringRequestAt(int number) {
  std::lock_guard lock(mutex_);
  failRequestAt_ = number;
}

std::vector<StringRequest> ModeSwitchingAdapter::StringRequests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ModeSwitchingAdapter::Advance(std::chrono::milliseconds now) {
  if (mode_ == AdapterMode::Absent && now >= restartDoneAt_) {
    mode_ = restartInto_;
    ++appearance_;
    sequenceProgress_ = 0;
    resetsSeen_ = adapter_->ResetCount();
  }
  // resetsSeen_ is not updated here but when the restart ends, and Advance only looks at the count
  // in update mode.
  if (mode_ == AdapterMode::Update && adapter_->ResetCount() > resetsSeen_)
    Restart(AdapterMode::Normal, now);
}

void ModeSwitchingAdapter::Restart(AdapterMode into, std::chrono::milliseconds now) {
  mode_ = AdapterMode::Absent;
  restartInto_ = into;
  restartDoneAt_ = now + restartTime_;
  ++appearance_;
}

}  // namespace quillon::sim
