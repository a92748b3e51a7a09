// What the scanner learns from the update command: the command works with
// the adapter from its start to its end, except while a message waits for
// the user.

#include <ostream>
#include <string>

#include "tests/engine/engine_fixture.h"

namespace quillon::test {
namespace {

struct ActivityCase {
  std::string name;
  sim::SimFaults faults;
  std::size_t messages;
};

void PrintTo(const ActivityCase& c, std::ostream* os) { *os << c.name; }

class CommandActivityTest : public EngineTest, public testing::WithParamInterface<ActivityCase> {};

TEST_P(CommandActivityTest, WorksFromStartToEndExceptAtItsMessages) {
  Start();
  adapter->SetFaults(GetParam().faults);
  const auto working = [&] { return CommandActivity::Working(state.command.Now()); };
  int workingAtMessages = 0;
  int idleAtReports = 0;
  window.atPrompt = [&] { workingAtMessages += working() ? 1 : 0; };
  window.atReport = [&] { idleAtReports += working() ? 0 : 1; };
  const CommandActivity::Mark before = state.command.Now();

  command->OnUpdateFirmware();

  EXPECT_EQ(window.shown.size(), GetParam().messages);
  EXPECT_EQ(workingAtMessages, 0);
  EXPECT_EQ(idleAtReports, 0);
  EXPECT_FALSE(working());
  EXPECT_NE(state.command.Now(), before);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, CommandActivityTest,
                         testing::Values(ActivityCase{"Success", {}, 1},
                                         ActivityCase{
                                             "OneChecksumQueryFails", {.failReadAt = 2}, 2},
                                         ActivityCase{"QueryFails", {.failReadAt = 1}, 1}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quillon::test
