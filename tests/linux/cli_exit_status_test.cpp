// One exit status per outcome of quillon-cli, each with what the user reads.

#include <gtest/gtest.h>

#include "tests/linux/cli_fixture.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

// One row of the update-outcome table: the emulated adapter's options, the exit status, the
// output's last line or lines, and the summary of the commands the adapter received. The
// diagnostic defaults to empty, and an empty string is found at position 0 of any stderr, so rows
// without one check nothing there.
struct UpdateCase {
  const char* name;
  AdapterOptions adapter;
  int status;
  std::string lastLine;  // of the output
  std::string_view commands;
  std::string diagnostic = {};  // a line --verbose prints, where it matters
};

// Options with only the report lengths changed. The short_output row sets the output length to 12
// and expects the CLI to name the write that moved fewer bytes than one whole report.
AdapterOptions WithReportLengths(sim::ReportLengths lengths) {
  AdapterOptions options;
  options.reportLengths = lengths;
  return options;
}

// Outcomes the kernel's stack cannot produce (tests/kernel has the rest):
// through usbhid a stalled write leaves the endpoint stalled, so the
// command after it fails too, a write always moves the whole report, and an
// answer the adapter sends is not lost on its way.
const UpdateCase kUpdateCases[] = {
    {"begin_programming_fails", WithFaults(FailingWriteAt(2)), 1,
     "ERROR: Error code:0x80000011, please try again.", "query-device reset"},
    {"short_output", WithReportLengths({.output = 12}), 1,
     "ERROR: Error code:0x80000010, please try again.", "query-device reset",
     "quillon-cli: report 1 (query-device): write failed: write /dev/hidraw0: 13 bytes moved, "
     "not 65 (one whole report)\n"},
    // The first query's write and the second one's read fail: no checksum.
    {"no_checksum_answer", WithFaults({.failWriteAt = 591, .failReadAt = 2}), 1,
     "ERROR: Update Fail!\nPlease try again.",
     "query-device begin-programming write*588 query-checksum reset"},
};

// CliTest supplies the testbed that each EmulatedAdapter attaches to; the parameter supplies the
// row.
class UpdateOutcomeTest : public CliTest, public testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateOutcomeTest, EndsWithItsMessageAndStatus) {
  const UpdateCase& outcome = GetParam();
  EmulatedAdapter adapter(testbed, outcome.adapter);
  // --verbose is needed so that stderr carries the per-report diagnostic lines that the rows
  // quote.
  const CliResult run = RunCli(kCli, {{"update", "--verbose"}}, &adapter);
  EXPECT_EQ(run.status, outcome.status) << run.err;
  // The trailing newline is appended so that lastLine must be the final complete output. A
  // two-line lastLine such as "ERROR: Update Fail!\nPlease try again." checks both lines.
  EXPECT_TRUE(run.out.ends_with(outcome.lastLine + "\n")) << run.out;
  EXPECT_NE(run.err.find(outcome.diagnostic), std::string::npos) << run.err;
  // The adapter after a reset restarts: a second reset finds it gone.
  EXPECT_EQ(rig::CommandSummary(adapter.Adapter().Received()), outcome.commands);
}

// Each generated test is named after its row, e.g. Cli/UpdateOutcomeTest.short_output, so row
// names must stay letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cli, UpdateOutcomeTest, testing::ValuesIn(kUpdateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// terminal sets whether the CLI's input is a terminal. answerLine is the text expected right after
// the downgrade question, which is the prompt itself when the user is asked.
struct DowngradeCase {
  const char* name;
  std::vector<std::string> arguments;
  bool terminal;
  int status;
  std::string answerLine;
};

// An adapter running 0x02 and an image 0x01 built on 0x02: the question.
const DowngradeCase kDowngradeCases[] = {
    {"yes", {"update", "--yes"}, false, 0, "yes (--yes)"},
    {"no", {"update", "--no-downgrade"}, false, 4, "no (--no-downgrade)"},
    {"no_terminal", {"update"}, false, 4, "no (no terminal to ask; --yes answers yes)"},
    {"asked_on_the_terminal", {"update"}, true, 0, "[y/N] "},
};

class DowngradeTest : public CliTest, public testing::WithParamInterface<DowngradeCase> {};

TEST_P(DowngradeTest, TheQuestionIsAnsweredByTheCommandLineOrTheUser) {
  const DowngradeCase& downgrade = GetParam();
  // Byte 1 of the identity set to 0x02 gives the adapter running 0x02 that the table's comment
  // names. kCliWithDowngrade carries the image built for 0x01.
  EmulatedAdapter adapter(testbed, WithIdentity(IdentityWith(1, 0x02)));
  CliLaunch launch{downgrade.arguments};
  launch.terminalInput = downgrade.terminal;
  CliProcess cli(kCliWithDowngrade, launch);
  bool typed = false;
  // Wait calls the callback while the program runs, for up to 60 s. The output keeps ending with
  // the prompt until the answer is read, so typed keeps "y" from being typed more than once.
  const CliResult run = cli.Wait(&adapter, 60s, [&](CliProcess& process) {
    if (typed || !process.Out().ends_with("[y/N] ")) return;
    process.Type("y\n");
    typed = true;
  });
  EXPECT_EQ(run.status, downgrade.status) << run.err;
  // The question is compared verbatim, wording included, because the output is matched as text.
  const std::string question =
      "UPDATE: Are you want to have a downgrade,\nfrom ver[0x02] down to ver[0x01]?\n";
  // The answer line must follow the question directly; in the terminal row it is the "[y/N] "
  // prompt.
  EXPECT_NE(run.out.find(question + downgrade.answerLine), std::string::npos) << run.out;
  // A yes leads to the full update trace. A no still queries the device and resets it, but nothing
  // is programmed.
  EXPECT_EQ(rig::CommandSummary(adapter.Adapter().Received()),
            downgrade.status == 0 ? kFullUpdate : "query-device reset");
}

INSTANTIATE_TEST_SUITE_P(Cli, DowngradeTest, testing::ValuesIn(kDowngradeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// No adapter is attached, and --wait 0 makes the CLI give up at once with status 7 and this single
// stderr line.
TEST_F(CliTest, WithoutAnAdapterUpdateGivesUpAfterItsWait) {
  const CliResult run = RunCli(kCli, {{"update", "--wait", "0"}});
  EXPECT_EQ(run.status, 7);
  EXPECT_EQ(run.err, "quillon-cli: no adapter found within 0 s\n");
}

// Every line must be refused the same way: status 2, nothing on stdout, and exactly one stderr
// line that starts with the program's name and ends by pointing at --help.
TEST_F(CliTest, BadInputGetsOneLineAndTheUsageStatus) {
  const std::vector<std::vector<std::string>> badLines{
      {},
      {"frob"},
      {"update", "--frob"},
      {"update", "--wait"},
      {"update", "--wait", "ten"},
      {"update", "--wait", "-1"},
      {"update", "--wait", "1.5"},
      {"update", "--wait", "3601"},
      {"update", "--yes", "--no-downgrade"},
      {"list", "--yes"},
      {"info", "--wait", "3"},
      {"list", "info"},
      {"update", "--json=yes"},
      {"update", "--image"},
      {"update", "--image="},
      {"update", "--image", "a.img", "--image", "b.img"},
      {"list", "--image", "a.img"},
      {"info", "--record", "r.jsonl"},
      {"update", "--force"},
      {"update", "--force=yes", "--record", "r.jsonl"},
  };
  for (const auto& arguments : badLines) {
    std::string shown;
    // The words are joined with a trailing space, so the empty argument list traces as an empty
    // string.
    for (const auto& word : arguments) shown += word + " ";
    SCOPED_TRACE(shown);
    const CliResult run = RunCli(kCli, {arguments});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = Lines(run.err);
    // ASSERT_EQ returns from the whole test, so after the first line with the wrong line count,
    // the later bad lines are not checked.
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_TRUE(lines[0].starts_with("quillon-cli: ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" (see quillon-cli --help)")) << lines[0];
  }
}

// Each status is searched as a newline, the number right-aligned in five columns, and two spaces,
// so it must begin a row of the help's status table. This covers 0 through 15 and 130.
TEST_F(CliTest, HelpListsEveryExitStatus) {
  const CliResult run = RunCli(kCli, {{"--help"}});
  EXPECT_EQ(run.status, 0);
  for (const char* status :
       {"\n    0  ", "\n    1  ", "\n    2  ", "\n    3  ", "\n    4  ", "\n    5  ", "\n    6  ",
        "\n    7  ", "\n    8  ", "\n    9  ", "\n   10  ", "\n   11  ", "\n   12  ", "\n   13  ",
        "\n   14  ", "\n   15  ", "\n  130  "})
    EXPECT_NE(run.out.find(status), std::string::npos) << status;
}

}  // namespace
}  // namespace quillon::test
