// The adapter changing modes, leaving, and interfaces arriving or leaving in
// the middle of a cycle.

#include <array>
#include <functional>
#include <ostream>
#include <string>

#include "engine/device_commands.h"
#include "tests/discovery/scanner_fixture.h"

namespace quillon::test {
namespace {

using Adapters = std::vector<std::shared_ptr<sim::ModeSwitchingAdapter>>;

class AdapterComingAndGoingTest : public ScannerTest {
 protected:
  // Cycles until `done`, at most `limit` cycles; the number of cycles run.
  int CycleUntil(const std::function<bool()>& done, int limit = 20) {
    int cycles = 0;
    while (cycles < limit && !done()) {
      scanner.ScanCycle();
      ++cycles;
    }
    return cycles;
  }

  ButtonLog engineButton;
  DeviceCommands commands{state, engineButton};
};

TEST_F(AdapterComingAndGoingTest, AskedAdapterReturnsInUpdateModeAndAResetSendsItBack) {
  auto adapter = MakeAdapter(sim::AdapterMode::Normal);
  hid.AddAdapter(adapter);
  const Adapters adapters{adapter};

  scanner.ScanCycle();
  EXPECT_EQ(adapter->StringRequests(), TheNormalModeRequest());
  EXPECT_EQ(button.States(), std::vector<bool>{false});

  // Absent while it restarts, then found in update mode by a later cycle.
  CycleUntil([&] { return PublishedAdapter(adapters) != nullptr; });
  EXPECT_EQ(PublishedAdapter(adapters), adapter.get());
  EXPECT_TRUE(ButtonEnabledLast());
  EXPECT_GE(hid.Now(), kRestartTime);
  EXPECT_EQ(adapter->StringRequests().size(), 3u) << "asked again while it restarted";

  // The engine's reset command makes it leave update mode; it comes back in
  // normal mode and is asked again.
  ASSERT_TRUE(commands.ResetDevice());
  scanner.ScanCycle();
  EXPECT_EQ(PublishedAdapter(adapters), nullptr);
  EXPECT_FALSE(ButtonEnabledLast());
  CycleUntil([&] { return adapter->StringRequests().size() == 6; });
  EXPECT_EQ(adapter->StringRequests().size(), 6u);
}

// An adapter cut off in the middle of an update and plugged in again comes
// back in update mode under a new handle, with its flash as the update left
// it and its identity unchanged; writes wait for a new begin-programming.
TEST_F(AdapterComingAndGoingTest, PluggedInAgainAfterLeavingMidUpdate) {
  auto adapter = MakeAdapter(sim::AdapterMode::Update);
  hid.AddAdapter(adapter);
  sim::SimAdapter& flash = adapter->Adapter();
  const std::array<std::uint8_t, 2> written{0x12, 0x34};
  flash.SetFaults({.vanishAtReport = 3});
  scanner.ScanCycle();
  ASSERT_TRUE(commands.BeginProgramming());
  ASSERT_TRUE(commands.WriteFlash(0x0100, 2, written));
  EXPECT_FALSE(commands.WriteFlash(0x0102, 2, written)) << "left at report 3";
  const auto cutOff = state.device.Take();
  scanner.ScanCycle();
  EXPECT_FALSE(ButtonEnabledLast());

  adapter->PlugIn();
  scanner.ScanCycle();
  EXPECT_TRUE(ButtonEnabledLast());
  EXPECT_EQ(PublishedAdapter({adapter}), adapter.get());
  EXPECT_FALSE(cutOff->WriteReport(Report{})) << "a handle of the earlier appearance";
  EXPECT_EQ(flash.Flash()[0x0100], 0x12);
  EXPECT_EQ(flash.Flash()[0x0102], 0xFF);

  ASSERT_TRUE(commands.WriteFlash(0x0200, 2, written));
  EXPECT_EQ(flash.Flash()[0x0200], 0xFF) << "written before a begin-programming";
  ASSERT_TRUE(commands.QueryDevice());
  EXPECT_EQ(state.identity.bytes, sim::DefaultIdentity().bytes);

  // Unplugged again, it stays away until plugged in.
  adapter->Unplug();
  scanner.ScanCycle();
  EXPECT_EQ(state.device.Take(), nullptr);
  EXPECT_EQ(hid.HandlesOpen(), 1) << "only the handle of the cut-off command";
}

// A published adapter that goes away makes the engine's next command fail,
// and the next cycle publishes none.
struct VanishCase {
  std::string name;
  std::function<void(sim::SimHidSystem&, sim::SimHidSystem::InterfaceId, sim::SimAdapter&)> vanish;
};

void PrintTo(const VanishCase& c, std::ostream* os) { *os << c.name; }

class VanishTest : public AdapterComingAndGoingTest,
                   public testing::WithParamInterface<VanishCase> {};

TEST_P(VanishTest, NextCommandFailsAndNextCycleDisablesTheButton) {
  auto adapter = MakeAdapter(sim::AdapterMode::Update);
  const auto id = hid.AddAdapter(adapter);
  scanner.ScanCycle();
  ASSERT_EQ(PublishedAdapter({adapter}), adapter.get());

  GetParam().vanish(hid, id, adapter->Adapter());

  EXPECT_FALSE(commands.QueryDevice());
  scanner.ScanCycle();
  EXPECT_EQ(state.device.Take(), nullptr);
  EXPECT_EQ(button.States(), (std::vector<bool>{true, false}));
  EXPECT_EQ(hid.HandlesOpen(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, VanishTest,
    testing::Values(VanishCase{"Unplugged", [](sim::SimHidSystem& hid, auto id,
                                               sim::SimAdapter&) { hid.Remove(id); }},
                    VanishCase{"FailsAtItsNextReport",
                               [](sim::SimHidSystem&, auto, sim::SimAdapter& adapter) {
                                 adapter.SetFaults({.vanishAtReport = 1});
                               }}),
    [](const auto& info) { return info.param.name; });

// Fresh enumerations shift when interfaces arrive or leave during a cycle:
// an interface may be visited twice or not at all. Whatever the cycle saw,
// it publishes at most one handle and leaves no other open.
struct ArrivalCase {
  std::string name;
  // Adds the interfaces and arranges what happens during the first cycle.
  std::function<void(sim::SimHidSystem&, const Adapters&)> arrange;
  int adapterCount;
  int publishedFirst;  // adapter reached through the first cycle's handle; -1: none
  bool buttonFirst;
  int handlesOpenedFirst;
  int publishedNext;
};

void PrintTo(const ArrivalCase& c, std::ostream* os) { *os << c.name; }

class ArrivalTest : public AdapterComingAndGoingTest,
                    public testing::WithParamInterface<ArrivalCase> {};

TEST_P(ArrivalTest, CycleStaysConsistent) {
  const ArrivalCase& c = GetParam();
  Adapters adapters;
  for (int i = 0; i < c.adapterCount; ++i)
    adapters.push_back(MakeAdapter(sim::AdapterMode::Update));
  c.arrange(hid, adapters);
  const auto adapterAt = [&](int i) { return i >= 0 ? adapters[i].get() : nullptr; };

  scanner.ScanCycle();
  EXPECT_EQ(hid.HandlesOpened(), c.handlesOpenedFirst);
  EXPECT_EQ(hid.HandlesOpen(), c.buttonFirst ? 1 : 0);
  EXPECT_EQ(PublishedAdapter(adapters), adapterAt(c.publishedFirst));
  EXPECT_EQ(button.States(), std::vector<bool>{c.buttonFirst});

  scanner.ScanCycle();
  EXPECT_EQ(PublishedAdapter(adapters), adapterAt(c.publishedNext));
  EXPECT_EQ(ButtonEnabledLast(), c.publishedNext >= 0);
  EXPECT_EQ(hid.HandlesOpen(), c.publishedNext >= 0 ? 1 : 0);
}

const HidAttributes kKeyboard{0x046D, 0xC31C};

INSTANTIATE_TEST_SUITE_P(
    DuringACycle, ArrivalTest,
    testing::Values(ArrivalCase{"AdapterArrivesBehindTheEnumeration",
                                [](sim::SimHidSystem& hid, const Adapters& adapters) {
                                  hid.AddOtherDevice(kKeyboard);
                                  hid.AtOpenCall(2, [&hid, adapter = adapters[0]] {
                                    hid.AddAdapter(adapter);
                                  });
                                },
                                1, 0, true, 2, 0},
                    ArrivalCase{"ArrivalInFrontVisitsTheAdapterTwice",
                                [](sim::SimHidSystem& hid, const Adapters& adapters) {
                                  hid.AddAdapter(adapters[0]);
                                  hid.AddOtherDevice(kKeyboard);
                                  hid.AtOpenCall(2, [&hid] { hid.AddOtherDevice(kKeyboard, 0); });
                                },
                                1, 0, true, 3, 0},
                    ArrivalCase{"RemovalInFrontSkipsTheAdapter",
                                [](sim::SimHidSystem& hid, const Adapters& adapters) {
                                  const auto keyboard = hid.AddOtherDevice(kKeyboard);
                                  hid.AddAdapter(adapters[0]);
                                  hid.AtOpenCall(2, [&hid, keyboard] { hid.Remove(keyboard); });
                                },
                                1, -1, false, 1, 0},
                    ArrivalCase{"CandidateUnpluggedAfterItWasOpened",
                                [](sim::SimHidSystem& hid, const Adapters& adapters) {
                                  const auto id = hid.AddAdapter(adapters[0]);
                                  hid.AddOtherDevice(kKeyboard);
                                  hid.AtOpenCall(2, [&hid, id] { hid.Remove(id); });
                                },
                                1, -1, true, 1, -1},
                    ArrivalCase{"SecondAdapterArrivesBehindTheFirst",
                                [](sim::SimHidSystem& hid, const Adapters& adapters) {
                                  hid.AddAdapter(adapters[0]);
                                  hid.AtOpenCall(2, [&hid, adapter = adapters[1]] {
                                    hid.AddAdapter(adapter);
                                  });
                                },
                                2, 1, true, 2, 1}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quillon::test
