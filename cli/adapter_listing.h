#pragma once
// The adapters present now, in either mode, found by walking the HID
// interfaces once without sending anything to any of them.

#include <memory>
#include <string>
#include <vector>

#include "discovery/hid_system.h"

namespace quillon::cli {

struct PresentAdapter {
  bool updateMode = false;
  HidAttributes ids;
  std::string path;
  // Opened for the update-mode adapter found last, as the scanner would
  // publish it; null otherwise.
  std::shared_ptr<HidDevice> device;
};

std::vector<PresentAdapter> PresentAdapters(HidSystem& hid);

const char* ModeName(bool updateMode);

}  // namespace quillon::cli
