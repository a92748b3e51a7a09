// The scanner while an update command runs: no walk starts while it works
// with the adapter, a walk during which it began or went on publishes
// nothing, and the first walk once it has ended, or waits for the user,
// publishes what is present then.

#include <functional>
#include <ostream>
#include <string>

#include "tests/discovery/scanner_fixture.h"

namespace quillon::test {
namespace {

// Runs `atPause` with the 1-based number of each of the scanner's pauses,
// at its start, and counts the interfaces opened while a command works
// with the adapter.
class HookedPauses : public HidSystem {
 public:
  HookedPauses(HidSystem& inner, const CommandActivity& command, std::function<void(int)> atPause)
      : inner_(inner), command_(command), atPause_(std::move(atPause)) {}

  std::unique_ptr<HidDevice> OpenInterface(unsigned index) override {
    if (CommandActivity::Working(command_.Now())) ++opensWhileWorking_;
    return inner_.OpenInterface(index);
  }
  void Sleep(std::chrono::milliseconds duration) override {
    atPause_(++pauses_);
    inner_.Sleep(duration);
  }
  int Pauses() const { return pauses_; }
  int OpensWhileWorking() const { return opensWhileWorking_; }

 private:
  HidSystem& inner_;
  const CommandActivity& command_;
  std::function<void(int)> atPause_;
  int pauses_ = 0;
  int opensWhileWorking_ = 0;
};

class ScannerCommandTest : public ScannerTest {
 protected:
  void SetUp() override {
    beforeId = hid.AddAdapter(before);
    state.runFlag = true;
  }
  // The command's reset sent the adapter away; another one is there now.
  void AdapterReplaced() {
    hid.Remove(beforeId);
    hid.AddAdapter(after);
  }

  std::shared_ptr<sim::ModeSwitchingAdapter> before = MakeAdapter(sim::AdapterMode::Update);
  std::shared_ptr<sim::ModeSwitchingAdapter> after = MakeAdapter(sim::AdapterMode::Update);
  sim::SimHidSystem::InterfaceId beforeId{};
};

TEST_F(ScannerCommandTest, NoWalkStartsWhileACommandWorksAndTheFirstAfterItPublishes) {
  std::vector<int> walksAtPause;
  HookedPauses pauses(hid, state.command, [&](int pause) {
    walksAtPause.push_back(hid.Enumerations());
    if (pause == 3) AdapterReplaced();
    if (pause == 5) state.command.End();
  });
  DeviceScanner gated(state, pauses, button);
  state.command.Begin();

  gated.ScanCycle();

  EXPECT_EQ(walksAtPause, std::vector<int>(5, 0)) << "a walk started while the command ran";
  EXPECT_EQ(pauses.Pauses(), 5) << "the walk did not follow the command's end";
  EXPECT_EQ(PublishedAdapter({before, after}), after.get());
  EXPECT_EQ(button.States(), std::vector<bool>{true});
  EXPECT_EQ(hid.HandlesOpen(), 1);
}

TEST_F(ScannerCommandTest, WhileTheCommandWaitsForTheUserAWalkPublishes) {
  std::vector<int> walksAtPause;
  HookedPauses pauses(hid, state.command, [&](int pause) {
    walksAtPause.push_back(hid.Enumerations());
    if (pause == 3) {
      AdapterReplaced();
      state.command.AwaitUser();
    }
  });
  DeviceScanner gated(state, pauses, button);
  state.command.Begin();

  gated.ScanCycle();

  EXPECT_EQ(walksAtPause, std::vector<int>(3, 0));
  EXPECT_EQ(PublishedAdapter({before, after}), after.get());
  EXPECT_EQ(button.States(), std::vector<bool>{true});
}

struct OverlapCase {
  std::string name;
  // The command waits for the user as the cycle starts, and goes on as the
  // walk opens the adapter; else it begins then.
  bool waitingAtStart;
  // As it began or went on; else at the cycle's second pause, after the
  // walk.
  bool endsDuringTheWalk;
};

void PrintTo(const OverlapCase& overlap, std::ostream* os) { *os << overlap.name; }

class WalkOverlappedByACommandTest : public ScannerCommandTest,
                                     public testing::WithParamInterface<OverlapCase> {};

TEST_P(WalkOverlappedByACommandTest, PublishesNothingAndTheWalkAfterTheCommandCounts) {
  // The command begins or goes on as the walk opens the adapter, and
  // resets it; the interface behind the adapter is not opened then.
  hid.AddOtherDevice({0x046D, 0xC31C});
  const auto end = [&] {
    AdapterReplaced();
    state.command.End();
  };
  if (GetParam().waitingAtStart) {
    state.command.Begin();
    state.command.AwaitUser();
  }
  hid.AtOpenCall(1, [&] {
    if (GetParam().waitingAtStart)
      state.command.Resume();
    else
      state.command.Begin();
    if (GetParam().endsDuringTheWalk) end();
  });
  HookedPauses pauses(hid, state.command, [&](int pause) {
    if (pause == 2 && !GetParam().endsDuringTheWalk) end();
  });
  DeviceScanner gated(state, pauses, button);

  gated.ScanCycle();

  EXPECT_EQ(pauses.OpensWhileWorking(), 0) << "the walk went on while the command worked";
  EXPECT_EQ(PublishedAdapter({before, after}), after.get());
  EXPECT_EQ(button.States(), std::vector<bool>{true}) << "the overlapped walk set the button";
  EXPECT_EQ(hid.HandlesOpen(), 1);
}

INSTANTIATE_TEST_SUITE_P(Commands, WalkOverlappedByACommandTest,
                         testing::Values(OverlapCase{"BeginsAndEndsDuringTheWalk", false, true},
                                         OverlapCase{"BeginsDuringTheWalk", false, false},
                                         OverlapCase{"GoesOnDuringTheWalk", true, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ScannerCommandTest, FlagClearedDuringACommandEndsTheRunWithoutAWalk) {
  const int token = 0;
  state.scannerThread = &token;
  state.device.Publish(hid.OpenInterface(0));
  const int walksBefore = hid.Enumerations();
  HookedPauses pauses(hid, state.command, [&](int pause) {
    if (pause == 2) state.runFlag = false;
  });
  DeviceScanner gated(state, pauses, button);
  state.command.Begin();

  EXPECT_EQ(gated.Run(), 1);

  EXPECT_EQ(hid.Enumerations(), walksBefore);
  EXPECT_TRUE(button.States().empty());
  EXPECT_EQ(PublishedAdapter({before}), before.get()) << "the command's handle was replaced";
  EXPECT_EQ(state.scannerThread.load(), nullptr);
}

}  // namespace
}  // namespace quillon::test
