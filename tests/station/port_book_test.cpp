// Which port a station updates, and when a port is free again: each port's
// adapter once per plug-in, whatever it shows after its own reset.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/station/port_book.h"

namespace quillon::cli {
namespace {

using namespace std::chrono_literals;
using Clock = PortBook::Clock;

constexpr auto kEmpty = 3s;

// What a walk shows: a port and its mode ('u' update, 'n' normal), or
// nothing for an empty bench.
struct Walk {
  std::chrono::milliseconds at;
  std::vector<PortSighting> seen;
  // What the book must decide for each port seen, in port order.
  std::vector<PortAction> decided;
  // Ports it must tell free after this walk.
  std::vector<std::string> freed = {};
  // The update on this port ends just after this walk.
  std::string ends = {};
  bool mayStart = true;
};

struct BookCase {
  const char* name;
  std::vector<Walk> walks;
};

constexpr PortAction kNone = PortAction::kNone;
constexpr PortAction kAsk = PortAction::kAskNormalMode;
constexpr PortAction kUpdate = PortAction::kUpdate;

const PortSighting kUpdateA{"1-1", true};
const PortSighting kNormalA{"1-1", false};
const PortSighting kUpdateB{"1-2", true};

const BookCase kCases[] = {
    {"updated_once_while_it_stays",
     {{0ms, {kUpdateA}, {kUpdate}},
      {100ms, {kUpdateA}, {kNone}, {}, "1-1"},
      {200ms, {kUpdateA}, {kNone}},
      {10s, {kUpdateA}, {kNone}}}},
    {"normal_mode_after_the_reset_is_not_asked",
     {{0ms, {kNormalA}, {kAsk}},
      {300ms, {}, {}},
      {700ms, {kUpdateA}, {kUpdate}, {}, "1-1"},
      // The reset's own restart: gone for a moment, back in normal mode.
      {800ms, {}, {}},
      {2s, {kNormalA}, {kNone}},
      {20s, {kNormalA}, {kNone}}}},
    {"a_port_empty_long_enough_is_free_again",
     {{0ms, {kUpdateA}, {kUpdate}, {}, "1-1"},
      {100ms, {}, {}},
      // Empty since it was last seen.
      {2999ms, {}, {}},
      {3000ms, {}, {}, {"1-1"}},
      {3100ms, {kUpdateA}, {kUpdate}}}},
    {"an_empty_moment_shorter_than_the_wait_does_not_free_it",
     {{0ms, {kUpdateA}, {kUpdate}, {}, "1-1"},
      {100ms, {}, {}},
      {3000ms, {kNormalA}, {kNone}},
      {5999ms, {}, {}},
      {6100ms, {kUpdateA}, {kNone}}}},
    {"a_port_in_its_update_is_never_freed",
     {{0ms, {kUpdateA}, {kUpdate}}, {100ms, {}, {}}, {60s, {}, {}}, {61s, {kUpdateA}, {kNone}}}},
    {"update_mode_wins_on_a_port_seen_in_both", {{0ms, {kNormalA, kUpdateA}, {kUpdate}}}},
    {"ports_are_decided_apart",
     {{0ms, {kUpdateA}, {kUpdate}, {}, "1-1"}, {100ms, {kNormalA, kUpdateB}, {kNone, kUpdate}}}},
    {"nothing_starts_while_starting_is_over",
     {{0ms, {kUpdateA, {"1-2", false}}, {kNone, kNone}, {}, {}, false},
      {100ms, {kUpdateA}, {kUpdate}}}},
};

class PortBookTest : public testing::TestWithParam<BookCase> {};

TEST_P(PortBookTest, DecidesEachWalk) {
  PortBook book(kEmpty);
  const Clock::time_point start{};
  for (const Walk& walk : GetParam().walks) {
    const std::vector<PortDecision> decisions =
        book.Walked(walk.seen, start + walk.at, walk.mayStart);
    std::vector<PortAction> actions;
    for (const PortDecision& decision : decisions) actions.push_back(decision.action);
    EXPECT_EQ(actions, walk.decided) << "at " << walk.at.count() << " ms";
    EXPECT_EQ(book.TakeFreed(), walk.freed) << "at " << walk.at.count() << " ms";
    if (!walk.ends.empty()) book.Ended(walk.ends, start + walk.at);
  }
}

INSTANTIATE_TEST_SUITE_P(Station, PortBookTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PortBook, CountsThePortsSeenThatWaitForTheirTurn) {
  PortBook book(kEmpty);
  const Clock::time_point start{};
  book.Walked({kUpdateA, {"1-2", false}}, start);
  EXPECT_EQ(book.Waiting(), 1u);
  book.Walked({kUpdateA}, start + 1s);
  EXPECT_EQ(book.Waiting(), 0u);
}

}  // namespace
}  // namespace quillon::cli
