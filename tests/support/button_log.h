#pragma once
// Records every state the scanner gives the "Update Firmware" button; safe
// to call from the scanner's thread while the test reads it.

#include <mutex>
#include <vector>

#include "engine/window_services.h"

namespace quillon::test {

class ButtonLog : public UpdateButton {
 public:
  void SetUpdateButtonEnabled(bool enabled) override {
    std::lock_guard lock(mutex_);
    states_.push_back(enabled);
  }
  std::vector<bool> States() const {
    std::lock_guard lock(mutex_);
    return states_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<bool> states_;
};

}  // namespace quillon::test
