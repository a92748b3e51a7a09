// Programming and verification: every error code by injected faults, the
// checksum comparison, the reset warning, a silent adapter, and the flash
// an update leaves on the adapter.

#include <gtest/gtest.h>

#include "engine/image_buffer.h"
#include "tests/engine/engine_fixture.h"

namespace quillon::test {
namespace {

const Shown kFail{"Update Fail!\nPlease try again.", "ERROR", PromptStyle::Error};
const Shown kChecksumQueryFailed{"Error code:0x80000016.", "ERROR", PromptStyle::Error};

// Report numbers of a signed update: 1 query-device, 2 begin-programming,
// 3 to 5 the trailer, 6 to 590 the body, 591 and 592 the checksum queries,
// 593 the reset. Answers: 1 identity, 2 and 3 checksums.
constexpr int kBegin = 2;
constexpr int kFirstBody = 6;
constexpr int kLastBody = 590;
constexpr int kFirstChecksumQuery = 591;
constexpr int kResetReport = 593;

struct FaultRow {
  const char* name;
  bool plain;
  sim::SimFaults faults;
  Shown shown;
  int reportsReceived;  // by the adapter, the reset included
};

void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }

class WriteFaultTest : public EngineTest, public testing::WithParamInterface<FaultRow> {};

TEST_P(WriteFaultTest, EndsWithItsCodeAfterTheReset) {
  const FaultRow& row = GetParam();
  Start({row.plain ? DemoPlainImage() : DemoSignedImage()});
  adapter->SetFaults(row.faults);
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, std::vector<Shown>{row.shown});
  const auto received = adapter->Received();
  ASSERT_EQ(static_cast<int>(received.size()), row.reportsReceived);
  EXPECT_EQ(received.back()[2], protocol::kReset);
  EXPECT_EQ(window.events.back(), "clear");
}

Shown Coded(const char* text) { return {text, "ERROR", PromptStyle::Error}; }

INSTANTIATE_TEST_SUITE_P(
    InjectedFaults, WriteFaultTest,
    testing::Values(
        FaultRow{"BeginProgramming",
                 false,
                 {.failWriteAt = kBegin},
                 Coded("Error code:0x80000011, please try again."),
                 2},
        FaultRow{"LastByte", false, {.failWriteAt = 3}, Coded("Error code:0x80000012."), 3},
        FaultRow{"Trailer", false, {.failWriteAt = 4}, Coded("Error code:0x80000013."), 4},
        FaultRow{
            "TrailerOfPlainImage", true, {.failWriteAt = 3}, Coded("Error code:0x80000013."), 3},
        FaultRow{"KeptBytes", false, {.failWriteAt = 5}, Coded("Error code:0x80000014."), 5},
        FaultRow{"FirstBodyWrite",
                 false,
                 {.failWriteAt = kFirstBody},
                 Coded("Error code:0x80000015."),
                 kFirstBody},
        FaultRow{"LastBodyWrite",
                 false,
                 {.failWriteAt = kLastBody},
                 Coded("Error code:0x80000015."),
                 kLastBody}),
    [](const testing::TestParamInfo<FaultRow>& info) { return std::string(info.param.name); });

TEST_F(EngineTest, AnAdapterPulledOutDuringTheBodyWritesEndsWithTheBodyCode) {
  Start();
  adapter->SetFaults({.vanishAtReport = 300});
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, std::vector<Shown>{Coded("Error code:0x80000015.")});
  EXPECT_EQ(adapter->Received().size(), 299u);
  // The reset could not reach it: the button is left as it was.
  EXPECT_EQ(adapter->ResetCount(), 0);
  EXPECT_EQ(window.button, -1);
}

TEST_F(EngineTest, AFailedFirstChecksumQueryIsShownAndTheSecondAnswerDecides) {
  Start();
  adapter->SetFaults({.failReadAt = 2});
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, (std::vector<Shown>{kChecksumQueryFailed, kSuccess}));
  EXPECT_EQ(adapter->ResetCount(), 1);
}

TEST_F(EngineTest, TheChecksumQueryMessageLeavesTheBusyCursorAlone) {
  Start();
  adapter->SetFaults({.failWriteAt = kFirstChecksumQuery});
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, (std::vector<Shown>{kChecksumQueryFailed, kSuccess}));
  // busy, busy again before programming, the two prompts, one clear at the end.
  EXPECT_EQ(window.events,
            (std::vector<std::string>{"busy", "busy", "prompt", "disable", "prompt", "clear"}));
}

TEST_F(EngineTest, WithoutAnyChecksumAnswerTheUpdateFailsEvenAfterAnEarlierSuccess) {
  Start();
  command->OnUpdateFirmware();
  ASSERT_EQ(window.shown, std::vector<Shown>{kSuccess});
  ASSERT_EQ(state.deviceChecksum, state.expectedChecksum);
  window.shown.clear();

  // Both queries of the next run fail: the first one's write, then the
  // second one's read (reads 1 to 3 were the first run's, 4 this identity).
  adapter->SetFaults({.failWriteAt = 593 + kFirstChecksumQuery, .failReadAt = 5});
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, (std::vector<Shown>{kChecksumQueryFailed, kChecksumQueryFailed, kFail}));
  EXPECT_EQ(adapter->ResetCount(), 2);
}

TEST_F(EngineTest, WithoutAnyChecksumAnswerOnTheFirstRunTheUpdateFails) {
  // The device checksum starts at 0; an image whose expected checksum is 0
  // must still not pass unconfirmed.
  FirmwareImage image = DemoSignedImage();
  for (std::size_t i = 12; i < 16; ++i) image[i] = protocol::kScrambleConstant;
  DeviceIdentity identity = sim::DefaultIdentity();
  identity.bytes[12] = identity.bytes[13] = identity.bytes[14] = 0;
  Start({image}, identity);
  adapter->SetFaults({.failWriteAt = kFirstChecksumQuery, .failReadAt = 2});
  command->OnUpdateFirmware();
  EXPECT_EQ(state.expectedChecksum, 0u);
  EXPECT_EQ(window.shown, (std::vector<Shown>{kChecksumQueryFailed, kChecksumQueryFailed, kFail}));
}

TEST_F(EngineTest, ADifferentDeviceChecksumFailsTheUpdateAfterTheReset) {
  FirmwareImage image = DemoSignedImage();
  image[12] ^= 0x01;  // the image checksum no longer matches its content
  Start({image});
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, std::vector<Shown>{kFail});
  EXPECT_EQ(adapter->ResetCount(), 1);
  EXPECT_EQ(window.button, 0);
}

TEST_F(EngineTest, AFailedResetAfterAMatchingChecksumWarnsAndLeavesTheButton) {
  Start();
  window.SetUpdateButtonEnabled(true);
  adapter->SetFaults({.failWriteAt = kResetReport});
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, (std::vector<Shown>{{"Update Success, but reset the update device "
                                               "fail!\nPlease press 'reset' key.",
                                               "WARNING", PromptStyle::Warning}}));
  EXPECT_EQ(window.button, 1);
}

TEST_F(EngineTest, KeptBytesAreWrittenBackAndAddedToTheExpectedChecksum) {
  DeviceIdentity identity = sim::DefaultIdentity();
  identity.bytes[12] = 0x01;
  identity.bytes[13] = 0x02;
  identity.bytes[14] = 0x03;
  Start({DemoSignedImage()}, identity);
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, std::vector<Shown>{kSuccess});
  EXPECT_EQ(state.expectedChecksum, SignedImageChecksum(DemoFlash()) + 6);

  auto expected = DemoFlash();
  expected[0x7FFC] = 0x01;
  expected[0x7FFD] = 0x02;
  expected[0x7FFE] = 0x03;
  EXPECT_EQ(adapter->Flash(), expected);
  EXPECT_EQ(adapter->Checksum(), state.expectedChecksum);
  EXPECT_EQ(state.deviceChecksum, state.expectedChecksum);
}

TEST_F(EngineTest, APlainImageVerifiesAgainstTheByteSumOfItsFlash) {
  Start({DemoPlainImage()});
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, std::vector<Shown>{kSuccess});
  EXPECT_EQ(adapter->Flash(), DemoFlash());
  EXPECT_EQ(state.expectedChecksum, ByteSum(DemoFlash()));
  // 1 query, 588 programming reports, 2 queries, the reset.
  EXPECT_EQ(adapter->Received().size(), 592u);
}

// The handle's waits are short here: a read that is never answered fails
// once its wait runs out, and the update ends before any programming.
TEST_F(EngineTest, AnAdapterThatNeverAnswersEndsTheCommandWithTheQueryCode) {
  Start();
  adapter->SetFaults({.neverAnswer = true});
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, std::vector<Shown>{Coded("Error code:0x80000010, please try again.")});
  EXPECT_FALSE(Programmed());
  EXPECT_EQ(window.events.back(), "clear");
}

}  // namespace
}  // namespace quillon::test
