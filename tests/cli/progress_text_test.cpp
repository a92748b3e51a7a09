// What the console shows of programming's progress for the counts it is
// given, however few of them the display got to see.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/progress.h"

namespace quillon::cli {
namespace {

struct ProgressCase {
  const char* name;
  bool bar;
  int total;
  // Each count the display saw, and what it wrote for it.
  std::vector<std::pair<int, std::string>> steps;
};

const ProgressCase kCases[] = {
    {"bar_from_the_first_report",
     true,
     589,
     {{1, "\rProgramming [........................................]   1/589 reports"},
      {5, ""},
      {6, "\rProgramming [........................................]   6/589 reports"},
      {589, "\rProgramming [########################################] 589/589 reports"},
      {589, ""}}},
    // Seen late: the count where its hundredth began.
    {"bar_seen_half_way",
     true,
     589,
     {{298, "\rProgramming [####################....................] 295/589 reports"},
      {299, ""}}},
    {"bar_of_another_update",
     true,
     588,
     {{588, "\rProgramming [########################################] 588/588 reports"},
      {2, "\rProgramming [........................................]   1/588 reports"}}},
    {"nothing_before_programming", true, 0, {{0, ""}}},
    // Lines catch up on every tenth passed, with the same counts as when
    // each was seen.
    {"lines_caught_up",
     false,
     589,
     {{1, "Programming: 1/589 reports sent\n"},
      {200,
       "Programming: 59/589 reports sent\nProgramming: 118/589 reports sent\n"
       "Programming: 177/589 reports sent\n"},
      {588,
       "Programming: 236/589 reports sent\nProgramming: 295/589 reports sent\n"
       "Programming: 354/589 reports sent\nProgramming: 413/589 reports sent\n"
       "Programming: 472/589 reports sent\nProgramming: 531/589 reports sent\n"},
      {589, "Programming: 589/589 reports sent\n"}}},
};

class ProgressTextTest : public testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressTextTest, ShowsTheCountWhereEachStepBegan) {
  const ProgressCase& c = GetParam();
  ProgressText text(c.bar);
  for (const auto& [sent, expected] : c.steps)
    EXPECT_EQ(text.Next({sent, c.total}), expected) << "at " << sent;
}

INSTANTIATE_TEST_SUITE_P(Cli, ProgressTextTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressTextTest, OnlyADrawnBarHasALineToEnd) {
  ProgressText bar(true);
  EXPECT_EQ(bar.EndLine(), "");
  bar.Next({1, 589});
  EXPECT_EQ(bar.EndLine(), "\n");
  EXPECT_EQ(bar.EndLine(), "");
  ProgressText lines(false);
  lines.Next({1, 589});
  EXPECT_EQ(lines.EndLine(), "");
}

}  // namespace
}  // namespace quillon::cli
