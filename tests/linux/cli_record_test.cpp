// quillon-cli update --record: the record of a session, line by line, whole
// however the session ends; and the same session played back by the replay
// adapter, to the same outcome through the same reports.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sim/replay/record_line.h"
#include "sim/replay/session_recording.h"
#include "tests/linux/cli_fixture.h"
#include "tests/linux/scratch_folder.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;
using sim::RecordLine;

// Path of the replay build of the tool, taken from the build's QUILLON_CLI_REPLAY macro. The
// replay tests launch it with QUILLON_REPLAY naming a record instead of giving it an adapter.
const std::string kCliReplay = QUILLON_CLI_REPLAY;

// Two lowercase hex digits per byte with no separator, so {0x01, 0xab} gives "01ab". This is the
// form the record's "report" field is compared in. digits holds the two digits and snprintf's
// terminating null.
std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  char digits[3];
  for (const std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

const std::string& Text(const RecordLine& line, const char* name) {
  static const std::string kNone = "<none>";
  const auto found = line.find(name);
  if (found == line.end()) return kNone;
  const std::string* text = std::get_if<std::string>(&found->second);
  return text ? *text : kNone;
}

// -1 stands for a missing name. std::get throws std::bad_variant_access when the name is there but
// its value is not a whole number.
long long Number(const RecordLine& line, const char* name) {
  const auto found = line.find(name);
  return found == line.end() ? -1 : std::get<long long>(found->second);
}

// Every line of the file parsed on its own.
std::vector<RecordLine> ParsedLines(const std::string& text) {
  std::vector<RecordLine> lines;
  for (const std::string& line : Lines(text)) {
    std::string error;
    // Each line is parsed alone, so one bad line names itself. It adds a non-fatal failure with
    // the parser's error and is left out, which also shortens the vector the caller counts.
    std::optional<RecordLine> parsed = sim::ParseRecordLine(line, error);
    EXPECT_TRUE(parsed) << error << " in " << line;
    if (parsed) lines.push_back(std::move(*parsed));
  }
  return lines;
}

sim::SessionRecording Recording(const std::string& text) {
  std::istringstream in(text);
  std::string error;
  // Reads the text as a whole record, start to outcome, not line by line. On failure the test is
  // marked failed and a default SessionRecording comes back, so the caller's comparisons fail
  // instead of crashing.
  std::optional<sim::SessionRecording> recording = sim::ReadSessionRecording(in, error);
  EXPECT_TRUE(recording) << error;
  return recording.value_or(sim::SessionRecording{});
}

class RecordTest : public CliTest {
 protected:
  // Takes the arguments by value and appends "--record" with a file in this test's scratch folder.
  std::vector<std::string> Recorded(std::vector<std::string> arguments, const std::string& name) {
    arguments.insert(arguments.end(), {"--record", folder / name});
    return arguments;
  }

  // A scratch folder for each test, where records are written and read back.
  ScratchFolder folder;
};

TEST_F(RecordTest, TheRecordOfAWholeUpdateHoldsEveryReportInOrder) {
  EmulatedAdapter adapter(testbed, {});
  const CliResult run = RunCli(kCli, {Recorded({"update"}, "session.jsonl")}, &adapter);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<RecordLine> lines = ParsedLines(folder.Read("session.jsonl"));
  // At least a start line, one line between, and the outcome line.
  ASSERT_GE(lines.size(), 3u);

  EXPECT_EQ(Text(lines.front(), "event"), "start");
  EXPECT_EQ(Text(lines.front(), "image"), "built-in");
  EXPECT_EQ(Text(lines.back(), "event"), "outcome");
  EXPECT_EQ(Text(lines.back(), "outcome"), "success");
  EXPECT_EQ(Number(lines.back(), "status"), 0);

  // The exact reports an update of the first built-in image should send to an adapter of the
  // default identity. The record's writes must match them position by position.
  const std::vector<Report> expected =
      rig::ExpectedSignedUpdateTrace(BuiltInImages()[0], sim::DefaultIdentity());
  std::vector<std::string> writes, reads;
  std::vector<long long> readHandles, queryHandles;
  // Times must never decrease from one line to the next.
  long long lastTime = 0;
  int arrivals = 0;
  for (const RecordLine& line : lines) {
    const std::string& event = Text(line, "event");
    EXPECT_GE(Number(line, "t"), lastTime) << event;
    lastTime = Number(line, "t");
    if (event == "arrival") {
      EXPECT_TRUE(writes.empty());
      EXPECT_EQ(Text(line, "path"), "/dev/hidraw0");
      EXPECT_EQ(Text(line, "vendorId") + ":" + Text(line, "productId"), "1a34:f516");
      EXPECT_EQ(Text(line, "mode"), "update");
      ++arrivals;
    } else if (event == "write" || event == "read") {
      // The number of writes so far is streamed to tell which line failed. at() throws
      // std::out_of_range when "ok" is missing.
      EXPECT_EQ(line.at("ok"), sim::RecordValue(true)) << writes.size();
      std::vector<std::string>& reports = event == "write" ? writes : reads;
      reports.push_back(Text(line, "report"));
      const std::string& last = writes.back();
      // An answer comes back through the handle that carried its query.
      if (event == "read") readHandles.push_back(Number(line, "handle"));
      if (event == "write" && (last.substr(4, 2) == "03" || last.substr(4, 2) == "04"))
        queryHandles.push_back(Number(line, "handle"));
    } else if (event == "removal") {
      // The reset command restarts the adapter, and the scanner's last
      // cycle may see it gone.
      EXPECT_EQ(writes.size(), 593u);
    } else {
      EXPECT_TRUE(event == "start" || event == "outcome") << event;
    }
  }
  EXPECT_EQ(arrivals, 1);
  ASSERT_EQ(writes.size(), 593u);
  // Stops at the first mismatch and names it 1-based, so "report 300" is writes[299].
  for (std::size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(writes[i], Hex(expected[i])) << "report " << i + 1;
  EXPECT_EQ(readHandles, queryHandles);

  // The answers as the adapter gave them, after the report ID byte: its
  // identity, then its checksum twice, big-endian.
  ASSERT_EQ(reads.size(), 3u);
  // Split big-endian, so 0x12345678 becomes {0x12, 0x34, 0x56, 0x78} and hexes to "12345678". The
  // two checksum answers must start with those 8 characters after the 2 of the report ID.
  const std::uint32_t checksum = adapter.Adapter().Checksum();
  const std::uint8_t sum[4] = {
      static_cast<std::uint8_t>(checksum >> 24), static_cast<std::uint8_t>(checksum >> 16),
      static_cast<std::uint8_t>(checksum >> 8), static_cast<std::uint8_t>(checksum)};
  // 32 hex characters after the report ID are the 16 bytes of the identity.
  EXPECT_EQ(reads[0].substr(2, 32), Hex(sim::DefaultIdentity().bytes));
  EXPECT_EQ(reads[1].substr(2, 8), Hex(sum));
  EXPECT_EQ(reads[2].substr(2, 8), Hex(sum));
}

TEST_F(RecordTest, ARecordThatCannotBeWrittenWholeIsToldAndTheUpdateGoesOn) {
  EmulatedAdapter adapter(testbed, {});
  // Every write to /dev/full fails with ENOSPC. --force is needed because the path already exists;
  // without it the tool would refuse to start, as the replacement test shows. The update must
  // still finish with status 0 and a one-line warning.
  const CliResult run = RunCli(kCli, {{"update", "--record", "/dev/full", "--force"}}, &adapter);
  EXPECT_EQ(run.status, 0) << run.err;
  ExpectTheWholeUpdate(adapter.Adapter());
  EXPECT_EQ(run.err, "quillon-cli: the record /dev/full is not whole: No space left on device\n");
}

// One way a session can end, and what the record's last line must then say.
struct EndCase {
  const char* name;
  AdapterOptions adapter;
  // False runs the tool with no emulated adapter at all, so it waits for one.
  bool adapterPresent;
  // Ctrl-C once the adapter has taken this many reports (with no adapter:
  // once the tool looks for one); 0 for none.
  std::size_t interruptAt;
  // The expected exit status, which must also be the outcome line's "status".
  int status;
  std::string outcome;
};

sim::SimFaults Slow() {
  sim::SimFaults slow;
  // At 5 ms a report, the 593 reports take about 3 s.
  slow.delayPerReport = 5ms;  // some 3 s of programming to interrupt
  return slow;
}

const EndCase kEndCases[] = {
    {"pulled_out", WithFaults(VanishingAt(300)), true, 0, 1, "device-error"},
    {"ctrl_c_while_programming", WithFaults(Slow()), true, 100, 0, "success"},
    {"ctrl_c_while_waiting", WithFaults(sim::SimFaults()), false, 1, 130, "interrupted"},
};

class RecordEndTest : public RecordTest, public testing::WithParamInterface<EndCase> {};

TEST_P(RecordEndTest, TheRecordIsWholeAndEndsWithTheOutcome) {
  const EndCase& c = GetParam();
  std::optional<EmulatedAdapter> adapter;
  // Emplaced only when the case has an adapter. The Wait below gets nullptr otherwise.
  if (c.adapterPresent) adapter.emplace(testbed, c.adapter);
  CliProcess cli(kCli, {Recorded({"update"}, "session.jsonl")});
  bool interrupted = false;
  const CliResult run = cli.Wait(adapter ? &*adapter : nullptr, 60s, [&](CliProcess& process) {
    // Checked on each round of Wait. The cue is either the adapter's count of reports or the first
    // "Looking for" in the tool's output.
    const bool due = adapter ? adapter->Adapter().Received().size() >= c.interruptAt
                             : process.Out().find("Looking for") != std::string::npos;
    // interruptAt 0 means no Ctrl-C. The flag makes sure only one is sent.
    if (c.interruptAt > 0 && !interrupted && due) {
      process.Interrupt();
      interrupted = true;
    }
  });
  EXPECT_EQ(run.status, c.status) << run.err;
  const std::vector<RecordLine> lines = ParsedLines(folder.Read("session.jsonl"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(Text(lines.back(), "event"), "outcome");
  EXPECT_EQ(Text(lines.back(), "outcome"), c.outcome);
  EXPECT_EQ(Number(lines.back(), "status"), c.status);
  // Every report the adapter took is in the record, and it took no other.
  std::size_t written = 0;
  for (const RecordLine& line : lines)
    if (Text(line, "event") == "write" && line.at("ok") == sim::RecordValue(true)) ++written;
  EXPECT_EQ(written, adapter ? adapter->Adapter().Received().size() : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cli, RecordEndTest, testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordTest, AFileThatIsThereIsReplacedOnlyWithForce) {
  // A file already at the record's path, with content that must survive the refusal.
  folder.Write("session.jsonl", std::string("keep me\n"));
  EmulatedAdapter adapter(testbed, {});
  const CliResult kept = RunCli(kCli, {Recorded({"update"}, "session.jsonl")}, &adapter);
  // Refused with status 13 before any output and before any report reaches the adapter.
  EXPECT_EQ(kept.status, 13);
  EXPECT_EQ(kept.out, "");
  EXPECT_EQ(kept.err, "quillon-cli: cannot write the record " + folder / "session.jsonl" +
                          ": File exists (--force replaces it)\n");
  EXPECT_EQ(folder.Read("session.jsonl"), "keep me\n");
  EXPECT_TRUE(adapter.Adapter().Received().empty());

  const CliResult missingFolder =
      RunCli(kCli, {Recorded({"update"}, "no/session.jsonl")}, &adapter);
  EXPECT_EQ(missingFolder.status, 13);
  EXPECT_EQ(missingFolder.err, "quillon-cli: cannot write the record " +
                                   folder / "no/session.jsonl" + ": No such file or directory\n");

  const CliResult replaced =
      RunCli(kCli, {Recorded({"update", "--force"}, "session.jsonl")}, &adapter);
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(Recording(folder.Read("session.jsonl")).outcome, "success");
}

// One recorded session. status is what both the recorded run and its replay must exit with.
struct ReplayCase {
  const char* name;
  AdapterOptions adapter;
  int status;
};

AdapterOptions FromNormalMode() {
  AdapterOptions options = StartingIn(sim::AdapterMode::Normal);
  // The adapter comes back at once after each restart.
  options.restartTime = 0ms;
  return options;
}

const ReplayCase kReplayCases[] = {
    {"success", WithFaults(sim::SimFaults()), 0},
    {"from_normal_mode", FromNormalMode(), 0},
    {"body_write_fails", WithFaults(FailingWriteAt(300)), 1},
    {"first_checksum_answer_lost", WithFaults(FailingReadAt(2)), 0},
    {"reset_fails", WithFaults(FailingWriteAt(593)), 3},
    {"locked", WithIdentity(IdentityWith(15, 0xFF)), 6},
};

class ReplayTest : public RecordTest, public testing::WithParamInterface<ReplayCase> {};

TEST_P(ReplayTest, PlaysTheSessionBackToTheSameOutcomeThroughTheSameReports) {
  const ReplayCase& replay = GetParam();
  EmulatedAdapter adapter(testbed, replay.adapter);
  // First run: the real tool against the emulator, recording first.jsonl.
  const CliResult recorded = RunCli(kCli, {Recorded({"update"}, "first.jsonl")}, &adapter);
  ASSERT_EQ(recorded.status, replay.status) << recorded.err;

  CliLaunch launch{Recorded({"update"}, "replayed.jsonl")};
  // Second run: the replay build, with no adapter, played from first.jsonl and itself recording
  // replayed.jsonl. The two records are then compared.
  launch.environment = {"QUILLON_REPLAY=" + folder / "first.jsonl"};
  const CliResult replayed = RunCli(kCliReplay, launch);
  EXPECT_EQ(replayed.status, replay.status) << replayed.err;
  EXPECT_EQ(replayed.out, recorded.out);
  // The replay build reports "not as recorded" when the tool does something the record does not
  // hold.
  EXPECT_EQ(replayed.err.find("not as recorded"), std::string::npos) << replayed.err;

  const sim::SessionRecording first = Recording(folder.Read("first.jsonl"));
  const sim::SessionRecording second = Recording(folder.Read("replayed.jsonl"));
  EXPECT_EQ(second.outcome, first.outcome);
  EXPECT_EQ(second.status, first.status);
  ASSERT_EQ(second.operations.size(), first.operations.size());
  // Every operation must match its counterpart in the first record, compared with SameAs.
  for (std::size_t i = 0; i < first.operations.size(); ++i)
    EXPECT_TRUE(second.operations[i].SameAs(first.operations[i])) << "operation " << i + 1;
}

TEST_F(RecordTest, ARecordThatIsNotOneIsRefusedWithItsLine) {
  // A valid start line and outcome line, put around each broken line below.
  const std::string start = R"({"t":0,"event":"start","program":"quillon-cli"})"
                            "\n";
  const std::string outcome = R"({"t":9,"event":"outcome","outcome":"success","status":0})"
                              "\n";
  const struct {
    std::string record;
    std::string error;
  } cases[] = {
      {start +
           R"({"t":1,"event":"write","handle":1,"ok":true)"
           "\n" +
           outcome,
       "line 2: column 44: expected ',' or '}'"},
      {start +
           R"({"t":1,"event":{"a":1}})"
           "\n" +
           outcome,
       "line 2: column 16: expected a string, number, true, false or null"},
      {start +
           R"({"t":1,"t":2,"event":"start"})"
           "\n" +
           outcome,
       "line 2: column 13: a name given twice"},
      {start + outcome + "x\n", "line 3: a line after the outcome"},
      {start +
           R"({"t":1,"event":"write","handle":1,"ok":true,"report":"00cb"})"
           "\n" +
           outcome,
       "line 2: the report is not 65 bytes in hex"},
      {start +
           R"({"t":1,"event":"frob"})"
           "\n" +
           outcome,
       "line 2: unknown event \"frob\""},
      {start +
           R"({"t":1,"event":"string","handle":1,"index":34,"ok":true})"
           "\n" +
           outcome,
       "line 2: no length of the right kind"},
      {start, "line 2: no outcome: the record is cut short"},
      {outcome, "line 1: the record does not begin with a start line"},
      {start + start + outcome, "line 2: a second start line"},
      // A status that is no exit status neither ends the record nor is
      // taken as another one.
      {start +
           R"({"t":1,"event":"outcome","outcome":"success","status":-1})"
           "\n" +
           outcome,
       "line 2: status out of range"},
      {start + R"({"t":1,"event":"outcome","outcome":"success","status":4294967296})",
       "line 2: status out of range"},
      // A text the error quotes stays on the error's one line.
      {start + R"({"t":1,"na\nme"})" + "\n" + outcome,
       R"(line 2: column 16: expected ':' after "na\u000ame")"},
      {start + R"({"t":1,"event":"fr\u0007\"ob"})" + "\n" + outcome,
       R"(line 2: unknown event "fr\u0007\"ob")"},
  };
  // Each case rewrites the same file. SCOPED_TRACE labels any failure with the case's expected
  // error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const std::string path = folder.Write("broken.jsonl", c.record);
    CliLaunch launch{{"update"}};
    launch.environment = {"QUILLON_REPLAY=" + path};
    const CliResult run = RunCli(kCliReplay, launch);
    // Any broken record gives status 2 and a single error line with the file's path and the line,
    // and the column where there is one.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "quillon-cli-replay: " + path + ": " + c.error + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Cli, ReplayTest, testing::ValuesIn(kReplayCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon::test
