// The thread procedure's stop, and a long run of cycles with interfaces
// coming and going.

#include <random>

#include "tests/discovery/scanner_fixture.h"

namespace quillon::test {
namespace {

// Clears the run flag inside the pause the scanner takes before the
// normal-mode request: the second pause of the first cycle.
class StopDuringNormalModeRequest : public HidSystem {
 public:
  StopDuringNormalModeRequest(HidSystem& inner, UpdateState& state)
      : inner_(inner), state_(state) {}

  std::unique_ptr<HidDevice> OpenInterface(unsigned index) override {
    return inner_.OpenInterface(index);
  }
  void Sleep(std::chrono::milliseconds duration) override {
    if (++pauses_ == 2) state_.runFlag = false;
    inner_.Sleep(duration);
  }

 private:
  HidSystem& inner_;
  UpdateState& state_;
  int pauses_ = 0;
};

TEST_F(ScannerTest, CycleDuringWhichTheFlagIsClearedStillPublishesThenRunEnds) {
  auto updateMode = MakeAdapter(sim::AdapterMode::Update);
  auto normalMode = MakeAdapter(sim::AdapterMode::Normal);
  hid.AddAdapter(updateMode);
  hid.AddAdapter(normalMode);
  StopDuringNormalModeRequest stopping(hid, state);
  DeviceScanner stoppingScanner(state, stopping, button);
  const int token = 0;
  state.scannerThread = &token;
  state.runFlag = true;

  EXPECT_EQ(stoppingScanner.Run(), 1);

  EXPECT_EQ(normalMode->StringRequests(), TheNormalModeRequest());
  EXPECT_EQ(hid.Enumerations(), 2) << "more than the one cycle ran";
  EXPECT_EQ(button.States(), std::vector<bool>{true});
  EXPECT_EQ(PublishedAdapter({updateMode, normalMode}), updateMode.get());
  EXPECT_EQ(state.scannerThread.load(), nullptr);
}

TEST_F(ScannerTest, RunWithTheFlagClearRunsNoCycle) {
  hid.AddAdapter(MakeAdapter(sim::AdapterMode::Update));
  const int token = 0;
  state.scannerThread = &token;

  EXPECT_EQ(scanner.Run(), 1);

  EXPECT_EQ(hid.Enumerations(), 0);
  EXPECT_TRUE(button.States().empty());
  EXPECT_EQ(state.scannerThread.load(), nullptr);
}

// Interfaces arrive and leave between and during cycles, adapters change
// modes, and now and then the engine holds a handle across a cycle. After
// every cycle the only handles open are the published one and the one the
// engine holds.
TEST_F(ScannerTest, ManyCyclesLeaveOnlyThePublishedHandleOpen) {
  std::mt19937 random(20240611);
  std::vector<sim::SimHidSystem::InterfaceId> ids;
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const auto churn = [&] {
    switch (pick(5)) {
      case 0:
        ids.push_back(hid.AddOtherDevice({0x046D, static_cast<std::uint16_t>(pick(0x10000))},
                                         pick(static_cast<int>(ids.size()) + 1)));
        break;
      case 1:
        ids.push_back(hid.AddUnopenable());
        break;
      case 2:
        ids.push_back(hid.AddAdapter(
            MakeAdapter(pick(2) ? sim::AdapterMode::Update : sim::AdapterMode::Normal),
            pick(static_cast<int>(ids.size()) + 1)));
        break;
      default:
        if (!ids.empty()) {
          const auto at = ids.begin() + pick(static_cast<int>(ids.size()));
          hid.Remove(*at);
          ids.erase(at);
        }
        break;
    }
  };

  for (int cycle = 0; cycle < 400; ++cycle) {
    churn();
    std::shared_ptr<DeviceHandle> held = pick(4) == 0 ? state.device.Take() : nullptr;
    hid.AtOpenCall(hid.Enumerations() + 1 + pick(4), churn);

    scanner.ScanCycle();

    const bool published = state.device.Take() != nullptr;
    const bool heldReplaced = held && held != state.device.Take();
    ASSERT_EQ(hid.HandlesOpen(), (published ? 1 : 0) + (heldReplaced ? 1 : 0)) << "cycle " << cycle;
    ASSERT_EQ(button.States().back(), published) << "cycle " << cycle;
    held.reset();
    ASSERT_EQ(hid.HandlesOpen(), published ? 1 : 0) << "cycle " << cycle;
  }
  EXPECT_GT(hid.HandlesOpened(), 400);

  for (auto id : ids) hid.Remove(id);
  auto last = MakeAdapter(sim::AdapterMode::Update);
  hid.AddAdapter(last);
  scanner.ScanCycle();
  EXPECT_EQ(PublishedAdapter({last}), last.get());
  EXPECT_EQ(hid.HandlesOpen(), 1);
  state.device.Publish(nullptr);
  EXPECT_EQ(hid.HandlesOpen(), 0);
}

}  // namespace
}  // namespace quillon::test
