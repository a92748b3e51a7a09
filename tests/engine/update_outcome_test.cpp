// What the user sees when the update command decides, row by row, through
// the simulated adapter; and the selection's choices beyond one image.

#include <gtest/gtest.h>

#include <functional>

#include "tests/engine/engine_fixture.h"

namespace quillon::test {
namespace {

// One row of the outcome table. Each row starts from the default identity and the demo header, and
// its two callbacks edit them in place; the defaults leave both unchanged, inject no faults and
// give no prompt answers. A row therefore names only the bytes that make its case differ, plus the
// messages, reset count and programming it expects.
struct OutcomeRow {
  const char* name;
  std::function<void(DeviceIdentity&)> identity = [](DeviceIdentity&) {};
  std::function<void(SignedImageHeader&)> header = [](SignedImageHeader&) {};
  sim::SimFaults faults{};
  std::vector<PromptAnswer> answers{};
  std::vector<Shown> shown;
  int resets;
  bool programmed;
};

// gtest calls this to print a parameter, so a failing row is reported by its name rather than as
// raw bytes.
void PrintTo(const OutcomeRow& row, std::ostream* os) { *os << row.name; }

class OutcomeTest : public EngineTest, public testing::WithParamInterface<OutcomeRow> {};

// The identity and header are edited before Start, because Start takes the image built from the
// header and the identity. The faults and answers are set only after Start, on the adapter and
// window the fixture then holds.
TEST_P(OutcomeTest, ShowsTheRightMessageAndSendsTheResets) {
  const OutcomeRow& row = GetParam();
  DeviceIdentity identity = sim::DefaultIdentity();
  row.identity(identity);
  SignedImageHeader header = DemoHeader();
  row.header(header);
  Start({DemoSignedImage(header)}, identity);
  adapter->SetFaults(row.faults);
  // Queued answers are taken by the question prompts the command raises. In DowngradeAnsweredYes a
  // single Yes leads to programming and one reset; the No row stops with two resets.
  window.answers.assign(row.answers.begin(), row.answers.end());

  // One call runs the whole decision: query, identity checks, an optional prompt, programming and
  // resets.
  command->OnUpdateFirmware();

  EXPECT_EQ(window.shown, row.shown);
  EXPECT_EQ(adapter->ResetCount(), row.resets);
  EXPECT_EQ(Programmed(), row.programmed);
  // A reset that went out disables the button; the cursor ends clear.
  EXPECT_EQ(window.button, 0);
  // The assertion guards front() and back(), which must not be called on an empty vector. Every
  // run must begin with "busy" and end with "clear".
  ASSERT_FALSE(window.events.empty());
  EXPECT_EQ(window.events.front(), "busy");
  EXPECT_EQ(window.events.back(), "clear");
}

// These build the expected (text, caption, style) triple the window records, so the rows spell out
// only the text.
Shown Error(std::string text) { return {std::move(text), "ERROR", PromptStyle::Error}; }
Shown Info(std::string text) { return {std::move(text), "INFO", PromptStyle::Information}; }

// The different-product text is shared by two rows and by the table tests below. The spelling must
// match what the command shows, character for character.
const std::string kDifferentProduct =
    "It's a different product, the firmware is not matched,\nCant update it!";

INSTANTIATE_TEST_SUITE_P(
    OneSignedImage, OutcomeTest,
    testing::Values(
        OutcomeRow{.name = "QueryDeviceFails",
                   .faults = {.failReadAt = 1},
                   .shown = {Error("Error code:0x80000010, please try again.")},
                   .resets = 1,
                   .programmed = false},
        OutcomeRow{.name = "LockByteIsFF",
                   .identity = [](DeviceIdentity& id) { id.bytes[15] = 0xFF; },
                   .shown = {Error("Error code:0x70000010, Cant update it!")},
                   .resets = 2,
                   .programmed = false},
        OutcomeRow{.name = "LockByteIsFFAndMatchByteDiffers",
                   .identity =
                       [](DeviceIdentity& id) {
                         // Both the lock byte and the match byte are spoiled here, yet the row
                         // expects the lock code 0x70000010 and not the match code 0x70000012. The
                         // lock test therefore decides first.
                         id.bytes[15] = 0xFF;
                         id.bytes[0] ^= 0x01;
                       },
                   .shown = {Error("Error code:0x70000010, Cant update it!")},
                   .resets = 2,
                   .programmed = false},
        OutcomeRow{.name = "MatchByteDiffers",
                   .identity = [](DeviceIdentity& id) { id.bytes[0] ^= 0x01; },
                   .shown = {Error("Error code:0x70000012, Cant update it!")},
                   .resets = 2,
                   .programmed = false},
        OutcomeRow{.name = "MatchBlockDiffers",
                   .identity = [](DeviceIdentity& id) { id.bytes[11] = '2'; },
                   .shown = {Error("Error code:0x70000012, Cant update it!")},
                   .resets = 2,
                   .programmed = false},
        OutcomeRow{.name = "ProductCodeDiffers",
                   .identity = [](DeviceIdentity& id) { id.bytes[3] = 0x11; },
                   .shown = {Error(kDifferentProduct)},
                   .resets = 2,
                   .programmed = false},
        OutcomeRow{.name = "ProductCodeAndBaseVersionDiffer",
                   .identity = [](DeviceIdentity& id) { id.bytes[2] = 0x45; },
                   .header = [](SignedImageHeader& h) { h.baseVersion = 0x07; },
                   .shown = {Error(kDifferentProduct)},
                   .resets = 2,
                   .programmed = false},
        OutcomeRow{.name = "BaseVersionDiffersFromDeviceVersion",
                   .header = [](SignedImageHeader& h) { h.baseVersion = 0x05; },
                   .shown = {Info("This usb device firmware version is:[0x00].\n"
                                  "Dont need to update it.")},
                   .resets = 2,
                   .programmed = false},
        OutcomeRow{.name = "DeviceVersionEqualsImageVersion",
                   .identity = [](DeviceIdentity& id) { id.bytes[1] = 0x01; },
                   .header = [](SignedImageHeader& h) { h.baseVersion = 0x01; },
                   .shown = {Info("This usb device firmware version is:[0x01].\n"
                                  "Dont need to update it.")},
                   .resets = 2,
                   .programmed = false},
        OutcomeRow{
            .name = "DowngradeAnsweredNo",
            .identity = [](DeviceIdentity& id) { id.bytes[1] = 0x02; },
            .header = [](SignedImageHeader& h) { h.baseVersion = 0x02; },
            .answers = {PromptAnswer::No},
            .shown = {{"Are you want to have a downgrade,\nfrom ver[0x02] down to ver[0x01]?\n",
                       "UPDATE", PromptStyle::Question}},
            .resets = 2,
            .programmed = false},
        OutcomeRow{
            .name = "DowngradeAnsweredYes",
            .identity = [](DeviceIdentity& id) { id.bytes[1] = 0x02; },
            .header = [](SignedImageHeader& h) { h.baseVersion = 0x02; },
            .answers = {PromptAnswer::Yes},
            .shown = {{"Are you want to have a downgrade,\nfrom ver[0x02] down to ver[0x01]?\n",
                       "UPDATE", PromptStyle::Question},
                      kSuccess},
            .resets = 1,
            .programmed = true},
        OutcomeRow{.name = "DeviceVersionBelowImageVersion",
                   .shown = {kSuccess},
                   .resets = 1,
                   .programmed = true}),
    [](const testing::TestParamInfo<OutcomeRow>& info) { return std::string(info.param.name); });

// Unlike the rows, no adapter exists here. The query error is shown through a prompt, the adapter
// receives nothing, and the button stays at -1 instead of being set to 0.
TEST_F(EngineTest, WithNoAdapterPublishedTheQueryFailsAndTheButtonIsLeftAlone) {
  Start();
  // Publishing null after Start takes away the adapter that Start provided.
  state.device.Publish(nullptr);
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, (std::vector<Shown>{Error("Error code:0x80000010, please try again.")}));
  EXPECT_EQ(window.button, -1);
  EXPECT_TRUE(adapter->Received().empty());
  EXPECT_EQ(window.events, (std::vector<std::string>{"busy", "prompt", "clear"}));
}

// The identity is all 0x99 with the lock byte at 0xFF, which the signed rows reject. A plain image
// still succeeds, and the flash ends up equal to DemoFlash.
TEST_F(EngineTest, APlainImageIsUsedWithoutAnyTest) {
  DeviceIdentity identity;
  identity.bytes.fill(0x99);
  identity.bytes[15] = 0xFF;
  Start({DemoPlainImage()}, identity);
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, std::vector<Shown>{kSuccess});
  const auto flash = DemoFlash();
  EXPECT_EQ(adapter->Flash(), flash);
}

// Both images decline, and the message follows the last image tried. Here the same-version image
// comes last, so the user sees the Info "no need" text. The next test reverses the order and gets
// the different-product error.
TEST_F(EngineTest, ATableWhoseEveryImageDeclinesForThisProductNeedsNoUpdate) {
  SignedImageHeader otherProduct = DemoHeader();
  otherProduct.productCode = {0x01, 0x02};
  SignedImageHeader sameVersion = DemoHeader();
  // Setting the image version to the device's own version makes this image decline as "no update
  // needed".
  sameVersion.imageVersion = sim::DefaultIdentity().Version();
  Start({DemoSignedImage(otherProduct), DemoSignedImage(sameVersion)});
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, (std::vector<Shown>{Info("This usb device firmware version is:[0x00].\n"
                                                   "Dont need to update it.")}));
  EXPECT_FALSE(Programmed());
}

TEST_F(EngineTest, ATableWhoseLastImageIsForAnotherProductSaysSo) {
  SignedImageHeader sameVersion = DemoHeader();
  sameVersion.imageVersion = sim::DefaultIdentity().Version();
  SignedImageHeader otherProduct = DemoHeader();
  otherProduct.productCode = {0x01, 0x02};
  Start({DemoSignedImage(sameVersion), DemoSignedImage(otherProduct)});
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, std::vector<Shown>{Error(kDifferentProduct)});
  EXPECT_FALSE(Programmed());
}

// The image for another product is skipped. The second, default signed image applies and is
// programmed, and the plain image after it is never reached.
TEST_F(EngineTest, TheFirstImageThatAppliesIsProgrammed) {
  SignedImageHeader otherProduct = DemoHeader();
  otherProduct.productCode = {0x01, 0x02};
  Start({DemoSignedImage(otherProduct), DemoSignedImage(), DemoPlainImage()});
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, std::vector<Shown>{kSuccess});
  EXPECT_EQ(state.plainImage, 0);
  // The checksum the adapter computed must match the one state expects for the image that was
  // programmed.
  EXPECT_EQ(adapter->Checksum(), state.expectedChecksum);
}

// An empty table ends like a product mismatch: the different-product error, with two resets, the
// same count as the declined rows above.
TEST_F(EngineTest, AnEmptyTableHasNoImageForThisProduct) {
  Start({});
  command->OnUpdateFirmware();
  EXPECT_EQ(window.shown, std::vector<Shown>{Error(kDifferentProduct)});
  EXPECT_EQ(adapter->ResetCount(), 2);
}

}  // namespace
}  // namespace quillon::test
