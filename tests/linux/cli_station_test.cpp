// quillon-cli station against several emulated adapters on one bus: each
// adapter updated once, in parallel, each with its own outcome.

#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "sim/replay/record_line.h"
#include "tests/linux/cli_fixture.h"
#include "tests/linux/scratch_folder.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;
using sim::RecordLine;

// An adapter on its own port, with hidraw numbers and USB addresses of its
// own for each of its appearances.
AdapterOptions OnPort(const std::string& port, int slot, AdapterOptions options = {}) {
  // Slot 1 gives hidraw numbers from 10 and USB addresses from 12, so adapters in different slots
  // get different nodes and addresses.
  options.port = port;
  options.firstHidraw = 10 * slot;
  options.firstDevnum = 2 + 10 * slot;
  return options;
}

// The JSON Lines events of `out` (the listening event, which has a list, is
// left out).
std::vector<RecordLine> Events(const std::string& out) {
  std::vector<RecordLine> events;
  for (const std::string& line : Lines(out)) {
    // Matched on the line's start, so a listening event written with its fields in another order
    // would be parsed.
    if (line.starts_with(R"({"event":"listening")")) continue;
    std::string error;
    std::optional<RecordLine> parsed = sim::ParseRecordLine(line, error);
    // A line that does not parse fails the test and is left out of the result.
    EXPECT_TRUE(parsed) << error << " in " << line;
    if (parsed) events.push_back(std::move(*parsed));
  }
  return events;
}

std::string Text(const RecordLine& line, const char* name) {
  const auto found = line.find(name);
  const std::string* text =
      found == line.end() ? nullptr : std::get_if<std::string>(&found->second);
  return text ? *text : "<none>";
}

long long Number(const RecordLine& line, const char* name) {
  const auto found = line.find(name);
  // get_if makes a value of another kind read as -1 instead of throwing.
  const long long* number = found == line.end() ? nullptr : std::get_if<long long>(&found->second);
  return number ? *number : -1;
}

// The events of one kind on one port, in order.
std::vector<RecordLine> EventsOn(const std::string& out, const std::string& event,
                                 const std::string& port) {
  std::vector<RecordLine> found;
  for (RecordLine& line : Events(out))
    if (Text(line, "event") == event && Text(line, "port") == port) found.push_back(line);
  return found;
}

class StationTest : public CliTest {
 protected:
  // Held by unique_ptr so that references handed out stay valid as the vector grows.
  EmulatedAdapter& Plug(const AdapterOptions& options) {
    adapters.push_back(std::make_unique<EmulatedAdapter>(testbed, options));
    return *adapters.back();
  }

  // The station run to its end, every adapter stepped meanwhile, `during`
  // called on every round.
  CliResult RunStation(std::vector<std::string> arguments,
                       const std::function<void(CliProcess&)>& during = {}, bool terminal = false) {
    arguments.insert(arguments.begin(), "station");
    CliLaunch launch{arguments};
    launch.terminalOutput = terminal;
    CliProcess process(kCli, launch);
    // Needs at least one adapter plugged. The first goes to Wait and the rest are stepped here on
    // each round, before `during`.
    return process.Wait(adapters.front().get(), 60s, [&](CliProcess& running) {
      for (std::size_t i = 1; i < adapters.size(); ++i) adapters[i]->Step();
      if (during) during(running);
    });
  }

  std::vector<std::unique_ptr<EmulatedAdapter>> adapters;
};

TEST_F(StationTest, ThreeAdaptersAtOnceEachEndWithTheirOwnOutcome) {
  EmulatedAdapter& good = Plug(OnPort("1-1", 0));
  EmulatedAdapter& pulled = Plug(OnPort("1-2", 1, WithFaults(VanishingAt(300))));
  // A body write stored wrong: the adapter's checksum is not the image's.
  EmulatedAdapter& corrupt = Plug(OnPort("1-3", 2, WithFaults({.corruptAtReport = 100})));
  ScratchFolder records;

  // records / "" is the folder's path with a trailing separator, as a folder to hold one record
  // per adapter.
  const CliResult run = RunStation({"--json", "--count", "3", "--record", records / ""});

  // Status 1 because two adapters failed, though one was updated.
  EXPECT_EQ(run.status, 1) << run.err;
  struct Expected {
    const char* port;
    const char* result;
    const char* outcome;
    const char* message;
    const char* versionAfter;
  };
  const Expected expected[] = {
      {"1-1", "updated", "success", "OK: Update Success!", "0x01"},
      {"1-2", "failed", "device-error", "ERROR: Error code:0x80000015.", "<none>"},
      {"1-3", "failed", "device-error", "ERROR: Update Fail!\nPlease try again.", "<none>"},
  };
  for (const Expected& adapter : expected) {
    const std::vector<RecordLine> ended = EventsOn(run.out, "ended", adapter.port);
    ASSERT_EQ(ended.size(), 1u) << adapter.port << "\n" << run.out;
    EXPECT_EQ(Text(ended[0], "result"), adapter.result) << adapter.port;
    EXPECT_EQ(Text(ended[0], "outcome"), adapter.outcome) << adapter.port;
    EXPECT_EQ(Text(ended[0], "message"), adapter.message) << adapter.port;
    EXPECT_EQ(Text(ended[0], "versionBefore"), "0x00") << adapter.port;
    EXPECT_EQ(Text(ended[0], "versionAfter"), adapter.versionAfter) << adapter.port;
    // Its own record, ending with its own outcome.
    const std::vector<std::string> lines =
        Lines(records.Read(std::string(adapter.port) + "-1.jsonl"));
    ASSERT_FALSE(lines.empty()) << adapter.port;
    EXPECT_NE(lines.back().find(std::string(R"("outcome":")") + adapter.outcome + "\""),
              std::string::npos)
        << lines.back();
  }
  const std::vector<RecordLine> summary = EventsOn(run.out, "summary", "<none>");
  ASSERT_EQ(summary.size(), 1u) << run.out;
  EXPECT_EQ(Number(summary[0], "updated"), 1);
  EXPECT_EQ(Number(summary[0], "failed"), 2);
  EXPECT_EQ(Number(summary[0], "skipped"), 0);
  EXPECT_EQ(Number(summary[0], "status"), 1);

  // Byte for byte: the good one and the corrupt one got the whole update,
  // the pulled one its first 299 reports of it, then a reset that failed.
  ExpectTheWholeUpdate(good.Adapter());
  const std::vector<Report> whole =
      rig::ExpectedSignedUpdateTrace(BuiltInImages()[0], sim::DefaultIdentity());
  EXPECT_EQ(corrupt.Adapter().Received(), whole);
  const std::vector<Report> cut = pulled.Adapter().Received();
  // VanishingAt(300) leaves the adapter with the 299 reports before it. Those must be the first
  // 299 of the whole update.
  ASSERT_EQ(cut.size(), 299u);
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin()));
}

TEST_F(StationTest, AnAdapterBackInNormalModeAfterItsResetIsLeftAlone) {
  EmulatedAdapter& adapter = Plug(OnPort("1-1", 0, StartingIn(sim::AdapterMode::Normal)));

  // Long enough for the adapter to come back in normal mode and be seen so.
  const CliResult run = RunStation({"--idle", "3"});

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(rig::CommandSummary(adapter.Adapter().Received()), kFullUpdate);
  // One normal-mode request: the one that brought it into update mode.
  EXPECT_EQ(adapter.Modes().StringRequests().size(), protocol::kNormalModeRequestLengths.size());
  // An hour on, the emulated adapter is still in normal mode, so nothing moved it back to update
  // mode.
  EXPECT_EQ(adapter.Modes().AppearanceAt(std::chrono::hours(1)).mode, sim::AdapterMode::Normal);
  const std::vector<std::string> lines = Lines(run.out);
  EXPECT_NE(run.out.find(
                "Port 1-1: the adapter is in normal mode: asked it to restart in update mode.\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Port 1-1: updated, firmware 0x00 -> 0x01, in "), std::string::npos)
      << run.out;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Station: 1 updated, 0 failed, 0 skipped.");
  // Output not on a terminal carries no carriage returns, so there is no live line.
  EXPECT_EQ(run.out.find('\r'), std::string::npos) << "a live line off a terminal";
}

TEST_F(StationTest, OnATerminalALiveLineFollowsEveryUpdateInProgress) {
  AdapterOptions slow = OnPort("1-1", 0);
  slow.faults.delayPerReport = 2ms;
  Plug(slow);
  // Reuses the slowed options, but with the port, hidraw numbers and addresses of slot 1.
  slow = OnPort("1-2", 1, slow);
  Plug(slow);

  const CliResult run = RunStation({"--count", "2"}, {}, true);

  EXPECT_EQ(run.status, 0) << run.err;
  // One live line with both ports' percentages, drawn from a carriage return and ended with ESC
  // [K, which clears the rest of the line.
  const std::regex both(R"(\rPort 1-[12]: [0-9]+%   Port 1-[12]: [0-9]+%\x1b\[K)");
  EXPECT_TRUE(std::regex_search(run.out, both)) << run.out;
  // An event line takes the live line's place, and the live line comes
  // back below it.
  EXPECT_NE(run.out.find("\r\x1b[KPort 1-"), std::string::npos) << run.out;
  EXPECT_TRUE(run.out.ends_with("Station: 2 updated, 0 failed, 0 skipped.\n")) << run.out;
}

TEST_F(StationTest, AnAdapterUnpluggedAndPluggedInAgainIsUpdatedAgain) {
  EmulatedAdapter& adapter = Plug(OnPort("1-1", 0));
  bool unplugged = false, pluggedIn = false;

  // --count 2 makes the station stop after the adapter's second update.
  const CliResult run = RunStation({"--json", "--count", "2"}, [&](CliProcess& station) {
    // Out once its turn has ended, in again once the station says the
    // port is free.
    if (!unplugged && !EventsOn(station.Out(), "ended", "1-1").empty()) {
      // Each step happens at most once, and in this order: unplug after the first "ended", plug in
      // again only after the port is "freed".
      adapter.Modes().Unplug();
      unplugged = true;
    }
    if (unplugged && !pluggedIn && !EventsOn(station.Out(), "freed", "1-1").empty()) {
      adapter.Modes().PlugIn();
      pluggedIn = true;
    }
  });

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(EventsOn(run.out, "ended", "1-1").size(), 2u) << run.out;
  EXPECT_EQ(rig::CommandSummary(adapter.Adapter().Received()),
            std::string(kFullUpdate) + " " + std::string(kFullUpdate));
}

TEST_F(StationTest, CtrlCLetsTheUpdateInProgressFinishAndStartsNoOther) {
  // Slow enough for Ctrl-C and a second adapter to come while it runs.
  AdapterOptions slow = OnPort("1-1", 0);
  slow.faults.delayPerReport = 2ms;
  EmulatedAdapter& running = Plug(slow);
  std::unique_ptr<EmulatedAdapter> late;
  bool interrupted = false;

  // With no --count, the station only ends because of the Ctrl-C.
  const CliResult run = RunStation({"--json"}, [&](CliProcess& station) {
    if (!interrupted && !EventsOn(station.Out(), "started", "1-1").empty()) {
      station.Interrupt();
      interrupted = true;
    }
    // The late adapter is created only once the station says it is stopping. It is not in
    // `adapters`, so it is stepped here.
    if (interrupted && !late && station.Out().find(R"({"event":"stopping"})") != std::string::npos)
      late = std::make_unique<EmulatedAdapter>(testbed, OnPort("1-2", 1));
    if (late) late->Step();
  });

  EXPECT_EQ(run.status, 0) << run.err;
  ExpectTheWholeUpdate(running.Adapter());
  ASSERT_TRUE(late) << run.out;
  // The late adapter must get no report and no "started" event, though the station was still
  // running the first update.
  EXPECT_TRUE(late->Adapter().Received().empty());
  EXPECT_TRUE(EventsOn(run.out, "started", "1-2").empty()) << run.out;
}

TEST_F(StationTest, PortLeavesTheAdaptersOnOtherPortsAlone) {
  EmulatedAdapter& other = Plug(OnPort("1-1", 0, StartingIn(sim::AdapterMode::Normal)));
  EmulatedAdapter& chosen = Plug(OnPort("1-2", 1));

  const CliResult run = RunStation({"--port", "1-2", "--count", "1"});

  EXPECT_EQ(run.status, 0) << run.err;
  ExpectTheWholeUpdate(chosen.Adapter());
  EXPECT_TRUE(other.Adapter().Received().empty());
  // Besides no reports, the adapter on the other port must get no string requests and no USB
  // requests at all.
  EXPECT_TRUE(other.Modes().StringRequests().empty());
  EXPECT_TRUE(other.UsbRequests().empty());
  EXPECT_EQ(run.out.find("Port 1-1"), std::string::npos) << run.out;
}

// A command line the tool must refuse, with its status and full error text.
struct RefusalCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string error;
};

// Refused before any adapter is touched.
const RefusalCase kRefusals[] = {
    {"plain_image_without_yes",
     {"station", "--image", "plain.img"},
     4,
     "quillon-cli: the image plain.img is plain: it is programmed without any check against "
     "the adapter; --yes programs it on every adapter; nothing was changed\n"},
    {"record_into_a_file",
     {"station", "--record", "plain.img"},
     13,
     "quillon-cli: cannot write records into plain.img: it is not a folder\n"},
    {"port_for_update",
     {"update", "--port", "1-1"},
     2,
     "quillon-cli: --port, --count, --idle and --allow-downgrade apply to station only (see "
     "quillon-cli --help)\n"},
    {"no_count",
     {"station", "--count", "0"},
     2,
     "quillon-cli: --count takes a whole number from 1 to 1000000, not '0' (see quillon-cli "
     "--help)\n"},
};

class StationRefusalTest : public StationTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(StationRefusalTest, TouchesNoAdapter) {
  const RefusalCase& refusal = GetParam();
  EmulatedAdapter& adapter = Plug(OnPort("1-1", 0));
  ScratchFolder folder;
  // An image of kImageSize bytes, all 0xFF.
  folder.Write("plain.img", std::vector<std::uint8_t>(kImageSize, 0xFF));
  std::vector<std::string> arguments;
  for (const std::string& argument : refusal.arguments)
    arguments.push_back(argument == "plain.img" ? folder / argument : argument);
  std::string error = refusal.error;
  // Only the first "plain.img" in the error is replaced; 9 is its length.
  if (const auto at = error.find("plain.img"); at != std::string::npos)
    error.replace(at, 9, folder / "plain.img");

  const CliResult run = RunCli(kCli, {arguments}, &adapter);

  EXPECT_EQ(run.status, refusal.status);
  EXPECT_EQ(run.err, error);
  // A refusal must come before any report reaches the adapter.
  EXPECT_TRUE(adapter.Adapter().Received().empty());
}

INSTANTIATE_TEST_SUITE_P(Station, StationRefusalTest, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon::test
