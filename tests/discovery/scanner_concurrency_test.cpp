// The scanner on its own thread, with real pauses, republishing the adapter
// every cycle until the engine runs a whole update through the published
// handle, and again once the update has ended. Run under ThreadSanitizer as
// well.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discovery/device_scanner.h"
#include "engine/update_command.h"
#include "sim/model/mode_switching_adapter.h"
#include "sim/model/sim_hid_system.h"
#include "tests/support/shown_prompt.h"
#include "tests/support/test_images.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

// The main window as both threads reach it: prompts on the engine's thread,
// the button from either.
class SharedWindow final : public WindowServices {
 public:
  PromptAnswer Prompt(const std::string& text, const std::string& caption,
                      PromptStyle style) override {
    if (atPrompt) atPrompt();
    shown.push_back({text, caption, style});
    return style == PromptStyle::Question ? PromptAnswer::Yes : PromptAnswer::Ok;
  }
  void ShowBusyCursor() override {}
  void ClearBusyCursor() override {}
  void SetUpdateButtonEnabled(bool enabled) override {
    std::lock_guard lock(mutex_);
    buttonChanges_.push_back(enabled);
  }
  std::size_t ButtonChanges() const {
    std::lock_guard lock(mutex_);
    return buttonChanges_.size();
  }

  // Engine thread only.
  std::vector<Shown> shown;
  std::function<void()> atPrompt;

 private:
  mutable std::mutex mutex_;
  std::vector<bool> buttonChanges_;
};

// Waits for `condition`, giving up after a bound far beyond what it needs.
bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return condition();
}

TEST(ScannerConcurrencyTest, UpdateSucceedsWithTheScannerOnItsThreadAndNoWalkStartsDuringIt) {
  const DeviceIdentity identity = sim::DefaultIdentity();
  auto adapter = std::make_shared<sim::SimAdapter>(identity);
  // The adapter's own time per report stretches the update over many cycles.
  adapter->SetFaults({.delayPerReport = 1ms});
  auto switching = std::make_shared<sim::ModeSwitchingAdapter>(
      adapter, sim::AdapterMode::Update, protocol::kNormalModeProductIds[2], 50ms);
  sim::SimHidSystem hid(sim::SleepMode::Real);
  hid.AddOtherDevice({0x046D, 0xC31C});
  hid.AddAdapter(switching);
  hid.AddOtherDevice({0x046D, 0xC52B});

  UpdateState state;
  SharedWindow window;
  DeviceScanner scanner(state, hid, window);
  const int token = 0;
  state.scannerThread = &token;
  state.runFlag = true;
  int exitCode = 0;
  std::thread thread([&] { exitCode = scanner.Run(); });

  ASSERT_TRUE(Eventually([&] { return state.device.Take() != nullptr; }));
  const std::array<FirmwareImage, 1> images{DemoSignedImage()};
  UpdateCommand update(state, window, images);
  const int handlesBefore = hid.HandlesOpened();
  // Until its message: while it waits for the user, the scanner walks.
  int handlesDuringUpdate = 0;
  window.atPrompt = [&] { handlesDuringUpdate = hid.HandlesOpened() - handlesBefore; };
  update.OnUpdateFirmware();

  // After its reset the adapter comes back in normal mode and is asked to
  // restart again: the scanner went on once the update had ended.
  EXPECT_TRUE(Eventually([&] { return switching->StringRequests().size() >= 3; }));
  state.runFlag = false;
  thread.join();

  EXPECT_EQ(window.shown, std::vector<Shown>{kSuccess});
  auto expected = DemoFlash();
  std::ranges::copy(identity.KeptBytes(), expected.begin() + kKeptBytesStart);
  EXPECT_EQ(adapter->Flash(), expected);
  // Over some six cycles' time: at most the walk under way as it began,
  // one handle for each of the three interfaces.
  EXPECT_LE(handlesDuringUpdate, 3) << "a walk started during the update";
  EXPECT_GE(window.ButtonChanges(), 3u);
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(state.scannerThread.load(), nullptr);

  EXPECT_EQ(hid.HandlesOpen(), state.device.Take() ? 1 : 0);
  state.device.Publish(nullptr);
  EXPECT_EQ(hid.HandlesOpen(), 0);
}

}  // namespace
}  // namespace quillon::test
