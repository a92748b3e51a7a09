// What one cycle publishes, which adapter it asks to restart, and where its
// enumeration ends, for the interface layouts that decide it.

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>

#include "tests/discovery/scanner_fixture.h"

namespace quillon::test {
namespace {

// Each kind picks how the loop in the test adds the interface to the simulated HID system: as an
// other device, as an unopenable interface, or as an adapter in update or normal mode.
enum class Kind { Other, Unopenable, UpdateMode, NormalMode };

struct Interface {
  Kind kind;
  // Zero for unopenable and update-mode interfaces; for normal mode, only the product id is passed
  // on to MakeAdapter.
  HidAttributes attributes{};  // of an other device; a normal-mode adapter's product id
};

Interface Other(std::uint16_t vendorId, std::uint16_t productId) {
  return {Kind::Other, {vendorId, productId}};
}
Interface NormalMode(std::uint16_t productId = protocol::kNormalModeProductIds[0]) {
  return {Kind::NormalMode, {protocol::kNormalModeVendorId, productId}};
}
const Interface kUnopenable{Kind::Unopenable};
const Interface kUpdateMode{Kind::UpdateMode};
const Interface kMouse = Other(0x046D, 0xC52B);

struct CycleCase {
  std::string name;
  std::vector<Interface> interfaces;
  int published;               // position of the adapter published; -1: none
  std::vector<int> requested;  // positions of the adapters asked to restart
  // Worked example: in {kMouse, kUpdateMode} both interfaces are opened and a final look-up finds
  // none, giving 3. A normal-mode adapter ends the walk, so {NormalMode(), kUpdateMode} gives 1.
  int enumerations;            // interfaces opened, plus the look-up that found none
};

std::vector<CycleCase> Cases() {
  std::vector<CycleCase> cases{
      {"NoInterfaces", {}, -1, {}, 1},
      {"OnlyOtherDevices",
       {kMouse, Other(protocol::kUpdateModeVendorId, 0x0001),
        Other(protocol::kNormalModeVendorId, 0x1842),
        Other(0x1A35, protocol::kUpdateModeProductId)},
       -1,
       {},
       5},
      {"UpdateModeAdapter", {kMouse, kUpdateMode}, 1, {}, 3},
      {"TwoUpdateModeAdaptersTheHigherIndexWins", {kUpdateMode, kMouse, kUpdateMode}, 2, {}, 4},
      {"UpdateModeBeforeNormalModeIsPublishedWithTheRequest",
       {kUpdateMode, NormalMode()},
       0,
       {1},
       2},
      {"NormalModeBeforeUpdateModeEndsTheCycle", {NormalMode(), kUpdateMode}, -1, {0}, 1},
      {"NothingAfterANormalModeAdapterIsVisited",
       {kUpdateMode, NormalMode(), kUpdateMode},
       0,
       {1},
       2},
      {"UnopenableInterfacesAreSkipped", {kUnopenable, kUpdateMode, kUnopenable}, 1, {}, 4},
  };
  // Adds one case per normal-mode product id. Each one must be recognised, asked to restart at
  // position 1 and left unpublished, within two enumerations.
  for (std::uint16_t productId : protocol::kNormalModeProductIds) {
    char name[32];
    // 32 bytes hold the prefix, four hex digits and the terminator.
    std::snprintf(name, sizeof name, "NormalModeProduct%04X", productId);
    cases.push_back({name, {kMouse, NormalMode(productId)}, -1, {1}, 2});
  }
  return cases;
}

// Lets gtest print the case by its name.
void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class ScanCycleTest : public ScannerTest, public testing::WithParamInterface<CycleCase> {};

TEST_P(ScanCycleTest, PublishesRequestsAndSetsTheButton) {
  const CycleCase& c = GetParam();
  // Indexed by layout position so that `published` and `requested` can address it directly;
  // entries for non-adapters stay null.
  std::vector<std::shared_ptr<sim::ModeSwitchingAdapter>> adapters(c.interfaces.size());
  for (std::size_t i = 0; i < c.interfaces.size(); ++i) {
    const Interface& interface = c.interfaces[i];
    switch (interface.kind) {
      case Kind::Other:
        hid.AddOtherDevice(interface.attributes);
        break;
      case Kind::Unopenable:
        hid.AddUnopenable();
        break;
      case Kind::UpdateMode:
        adapters[i] = MakeAdapter(sim::AdapterMode::Update);
        hid.AddAdapter(adapters[i]);
        break;
      case Kind::NormalMode:
        adapters[i] = MakeAdapter(sim::AdapterMode::Normal, interface.attributes.productId);
        hid.AddAdapter(adapters[i]);
        break;
    }
  }

  scanner.ScanCycle();

  EXPECT_EQ(hid.Enumerations(), c.enumerations);
  // A published adapter keeps exactly one handle open; every other handle opened during the walk
  // must have been closed again.
  EXPECT_EQ(hid.HandlesOpen(), c.published >= 0 ? 1 : 0) << "a handle not published was left open";
  std::vector<std::shared_ptr<sim::ModeSwitchingAdapter>> present;
  for (const auto& adapter : adapters)
    if (adapter) present.push_back(adapter);
  // Only non-null adapters are passed on, because PublishedAdapter reads each entry's received
  // reports.
  EXPECT_EQ(PublishedAdapter(present), c.published >= 0 ? adapters[c.published].get() : nullptr);
  // The cycle sets the button exactly once, enabled only when it published an adapter.
  EXPECT_EQ(button.States(), std::vector<bool>{c.published >= 0});
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    if (!adapters[i]) continue;
    // Every adapter outside `requested` must have received no string request at all.
    const bool requested = std::ranges::find(c.requested, static_cast<int>(i)) != c.requested.end();
    EXPECT_EQ(adapters[i]->StringRequests(),
              requested ? TheNormalModeRequest() : std::vector<sim::StringRequest>{})
        << "adapter at position " << i;
  }
}

// The case names become the test names, so each one must be unique.
INSTANTIATE_TEST_SUITE_P(Layouts, ScanCycleTest, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// Each string request of the normal-mode request is made only when the one
// before it succeeded; only the whole sequence restarts the adapter.
struct RequestFailureCase {
  // Counted from 1 in the order of TheNormalModeRequest.
  int failingRequest;  // 0: none fails
  // The failing request is still recorded, so request 1 failing gives 1 and request 3 failing
  // gives 3.
  std::size_t requestsMade;
  bool restarted;
};

void PrintTo(const RequestFailureCase& c, std::ostream* os) {
  *os << "string request " << c.failingRequest << " fails";
}

class NormalModeRequestTest : public ScannerTest,
                              public testing::WithParamInterface<RequestFailureCase> {};

TEST_P(NormalModeRequestTest, StopsAtTheFirstFailedStringRequest) {
  const RequestFailureCase& c = GetParam();
  auto adapter = MakeAdapter(sim::AdapterMode::Normal);
  adapter->FailStringRequestAt(c.failingRequest);
  hid.AddAdapter(adapter);

  scanner.ScanCycle();

  const std::vector<sim::StringRequest> all = TheNormalModeRequest();
  // The requests made must be exactly the first `requestsMade` of the full sequence, in order.
  EXPECT_EQ(adapter->StringRequests(),
            std::vector(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.requestsMade)));
  // Absent at the current virtual time means the adapter is restarting; that happens only when all
  // three requests succeeded.
  EXPECT_EQ(adapter->AppearanceAt(hid.Now()).mode,
            c.restarted ? sim::AdapterMode::Absent : sim::AdapterMode::Normal);
  // A lone normal-mode adapter is never published, so the only button state is disabled, whether
  // or not the request failed.
  EXPECT_EQ(button.States(), std::vector<bool>{false});
}

INSTANTIATE_TEST_SUITE_P(FailingRequests, NormalModeRequestTest,
                         testing::Values(RequestFailureCase{0, 3, true},
                                         RequestFailureCase{1, 1, false},
                                         RequestFailureCase{2, 2, false},
                                         RequestFailureCase{3, 3, false}));

}  // namespace
}  // namespace quillon::test
