#pragma once
// A recorded session played back as the HID system and the adapter in it:
// each report written is taken and each read answered as the record says,
// each recorded failure fails again, and the adapter is present in the
// mode and under the path the record shows at that point of the session.
// The record's operations are taken in order, whatever handle asks; a call
// that is not the next one the record holds (another kind of call, other
// bytes, another string request) is a divergence: it is counted and told,
// and a call of another kind fails without taking anything. Thread-safe.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/hid_system.h"
#include "sim/replay/session_recording.h"

namespace quillon::sim {

class ReplayHidSystem final : public HidSystem {
 public:
  explicit ReplayHidSystem(SessionRecording recording);
  ~ReplayHidSystem() override;

  std::unique_ptr<HidDevice> OpenInterface(unsigned index) override;
  void Sleep(std::chrono::milliseconds duration) override;

  // Each call that did not match the record, in a few words.
  std::vector<std::string> Divergences() const;
  // Operations of the record not yet played.
  std::size_t OperationsLeft() const;

  struct Script;

 private:
  std::shared_ptr<Script> script_;
};

}  // namespace quillon::sim
