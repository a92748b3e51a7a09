// The lines the engine leaves for whoever diagnoses a failure: one per
// failed device operation, one per outcome of a press.

#include <gtest/gtest.h>

#include "tests/engine/engine_fixture.h"

namespace quillon::test {
namespace {

// One case: the faults injected into the simulated adapter and the exact diagnostic lines the
// window must hold afterwards, in order.
struct DiagnosticsRow {
  const char* name;
  // Left empty, no fault is injected, so the Success row runs a clean update and leaves only the
  // outcome line.
  sim::SimFaults faults{};
  std::vector<PromptAnswer> answers{};
  std::vector<std::string> lines;
};

void PrintTo(const DiagnosticsRow& row, std::ostream* os) { *os << row.name; }

class DiagnosticsTest : public EngineTest, public testing::WithParamInterface<DiagnosticsRow> {};

TEST_P(DiagnosticsTest, OneLinePerFailedOperationAndOnePerOutcome) {
  const DiagnosticsRow& row = GetParam();
  Start();
  // Faults go on the adapter after Start, so the handle that Start published is the one that runs
  // into them.
  adapter->SetFaults(row.faults);

  command->OnUpdateFirmware();

  EXPECT_EQ(window.diagnostics, row.lines);
}

// A fault costs one line per failed operation. A write failing at report 300 gives a single line
// because the reset that follows still reaches the adapter. An adapter gone from report 591 fails
// both checksum queries and the reset 593, which gives three lines before the outcome.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, DiagnosticsTest,
    testing::Values(
        DiagnosticsRow{.name = "Success", .lines = {"update outcome: OK: Update Success!"}},
        DiagnosticsRow{
            .name = "QueryAnswerLost",
            .faults = {.failReadAt = 1},
            .lines = {"report 1 (query-device): read of the answer failed: the device gave no "
                      "reason",
                      "update outcome: ERROR: Error code:0x80000010, please try again."}},
        DiagnosticsRow{.name = "BodyWriteFails",
                       .faults = {.failWriteAt = 300},
                       .lines = {"report 300 (write): write failed: the device gave no reason",
                                 "update outcome: ERROR: Error code:0x80000015."}},
        DiagnosticsRow{
            .name = "AdapterGoneAtTheFirstChecksumQuery",
            .faults = {.vanishAtReport = 591},
            .lines = {"report 591 (query-checksum): write failed: the device gave no reason",
                      "report 592 (query-checksum): write failed: the device gave no reason",
                      "report 593 (reset): write failed: the device gave no reason",
                      "update outcome: ERROR: Update Fail! Please try again."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiagnosticsTest, NoAdapterPublished) {
  Start();
  // Publishing null after Start leaves the command without a handle. The query and the reset tried
  // after it each fail and each leave a line.
  state.device.Publish(nullptr);

  command->OnUpdateFirmware();

  EXPECT_EQ(window.diagnostics,
            (std::vector<std::string>{
                "report 1 (query-device): write failed: no adapter is published",
                "report 2 (reset): write failed: no adapter is published",
                "update outcome: ERROR: Error code:0x80000010, please try again."}));
}

// The identity reports 0x02 and the image is built for an adapter running 0x02. The engine
// therefore asks before the downgrade, and answering No leaves only the outcome line, since no
// device operation failed.
TEST_F(DiagnosticsTest, ADeclinedDowngradeIsTheOutcome) {
  SignedImageHeader header = DemoHeader();
  header.baseVersion = 0x02;
  DeviceIdentity identity = sim::DefaultIdentity();
  identity.bytes[1] = 0x02;
  Start({DemoSignedImage(header)}, identity);
  window.answers = {PromptAnswer::No};

  command->OnUpdateFirmware();

  EXPECT_EQ(window.diagnostics,
            std::vector<std::string>{"update outcome: the user declined the downgrade"});
}

}  // namespace
}  // namespace quillon::test
