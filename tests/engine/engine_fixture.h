#pragma once
// What the engine tests share: a fixture that wires a recording window and
// the test images to the engine.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/update_command.h"
#include "engine/update_state.h"
#include "sim/model/sim_adapter.h"
#include "tests/support/fake_window.h"
#include "tests/support/test_images.h"

namespace quillon::test {

// The filler generator written out once more, independently of filler.h:
// the low bytes of its first `count` values from state 1.
inline std::vector<std::uint8_t> ReferenceFiller(std::size_t count) {
  std::vector<std::uint8_t> bytes;
  std::uint64_t state = 1;
  for (std::size_t i = 0; i < count; ++i) {
    state = (state * 214013 + 2531011) % (std::uint64_t{1} << 32);
    bytes.push_back(static_cast<std::uint8_t>((state / 65536) % 32768 % 256));
  }
  return bytes;
}

// Short enough for tests that wait for answers that never come.
inline constexpr std::chrono::milliseconds kTestWaitLimit{200};

class EngineTest : public testing::Test {
 protected:
  // The engine with these images and a default adapter published.
  void Start(std::vector<FirmwareImage> images = {DemoSignedImage()},
             const DeviceIdentity& identity = sim::DefaultIdentity()) {
    images_ = std::move(images);
    adapter = std::make_shared<sim::SimAdapter>(identity);
    state.device.Publish(sim::OpenSimHandle(adapter, kTestWaitLimit));
    command = std::make_unique<UpdateCommand>(state, window, ImageTable(images_));
  }

  std::vector<Report> ReportsWithCommand(std::uint8_t number) const {
    std::vector<Report> found;
    for (const Report& r : adapter->Received())
      if (r[2] == number) found.push_back(r);
    return found;
  }
  bool Programmed() const { return !ReportsWithCommand(protocol::kBeginProgramming).empty(); }

  UpdateState state;
  FakeWindow window;
  std::shared_ptr<sim::SimAdapter> adapter;
  std::unique_ptr<UpdateCommand> command;

 private:
  std::vector<FirmwareImage> images_;
};

}  // namespace quillon::test
