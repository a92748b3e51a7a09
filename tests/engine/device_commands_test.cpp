// The five commands, the report buffer and the filler.

#include <gtest/gtest.h>

#include <deque>

#include "engine/device_commands.h"
#include "engine/filler.h"
#include "tests/engine/engine_fixture.h"

namespace quillon::test {
namespace {

// A handle that records what is written and answers from a script.
class ScriptedHandle final : public DeviceHandle {
 public:
  // The report is copied, not referenced, so later commands that reuse the caller's buffer cannot
  // change what was recorded.
  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) override {
    if (failWrites) return false;
    Report copy;
    std::copy(report.begin(), report.end(), copy.begin());
    written.push_back(copy);
    return true;
  }
  // Answers are consumed in the order they were queued. An empty script makes the read fail, which
  // lets a test end a command with a failed read.
  bool ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) override {
    if (answers.empty()) return false;
    std::copy(answers.front().begin(), answers.front().end(), report.begin());
    answers.pop_front();
    return true;
  }

  bool failWrites = false;
  std::vector<Report> written;
  std::deque<Report> answers;
};

class DeviceCommandsTest : public testing::Test {
 protected:
  DeviceCommandsTest() {
    handle = std::make_shared<ScriptedHandle>();
    state.device.Publish(handle);
  }
  // Byte 0 stays zero, so the listed bytes land from report byte 1 onward. For example, Answer({1,
  // 2}) sets bytes 1 and 2.
  static Report Answer(std::initializer_list<std::uint8_t> bytes) {
    Report r{};
    std::copy(bytes.begin(), bytes.end(), r.begin() + 1);
    return r;
  }

  UpdateState state;
  FakeWindow window;
  DeviceCommands commands{state, window};
  std::shared_ptr<ScriptedHandle> handle;
};

// A fresh generator yields 0x29, 0x23, 0xBE, 0x84, 0xE1 first. A second fresh one matches the
// reference sequence for 1000 values.
TEST(FillerTest, StartsAtStateOneAndFollowsTheGenerator) {
  FillerGenerator filler;
  const std::vector<std::uint8_t> expected{0x29, 0x23, 0xBE, 0x84, 0xE1};
  for (std::uint8_t byte : expected) EXPECT_EQ(filler.Next(), byte);
  FillerGenerator again;
  for (std::uint8_t byte : ReferenceFiller(1000)) ASSERT_EQ(again.Next(), byte);
}

// Publishing nullptr replaces the scripted handle. No command may write, and the button keeps -1,
// the value it holds before any successful reset.
TEST_F(DeviceCommandsTest, WithNoDevicePublishedEveryCommandFailsAndTheButtonStays) {
  state.device.Publish(nullptr);
  const std::array<std::uint8_t, 1> data{0x00};
  EXPECT_FALSE(commands.QueryDevice());
  EXPECT_FALSE(commands.QueryChecksum());
  EXPECT_FALSE(commands.ResetDevice());
  EXPECT_FALSE(commands.BeginProgramming());
  EXPECT_FALSE(commands.WriteFlash(0, 1, data));
  EXPECT_EQ(window.button, -1);
  EXPECT_TRUE(handle->written.empty());
}

// The filler runs on across commands. The query's 62 bytes from report byte 3 take filler values 0
// to 61, and the reset's take values 62 to 123. That is why 124 values are drawn.
TEST_F(DeviceCommandsTest, FirstQueryCarriesTheFillerFromStateOneAndTheNextCommandGoesOn) {
  handle->answers.push_back(Answer({}));
  ASSERT_TRUE(commands.QueryDevice());
  ASSERT_TRUE(commands.ResetDevice());
  ASSERT_EQ(handle->written.size(), 2u);
  const Report& query = handle->written[0];
  EXPECT_EQ(query[0], 0x00);
  EXPECT_EQ(query[1], 0xCB);
  EXPECT_EQ(query[2], 0x03);
  EXPECT_EQ(std::vector<std::uint8_t>(query.begin() + 3, query.begin() + 8),
            (std::vector<std::uint8_t>{0x29, 0x23, 0xBE, 0x84, 0xE1}));
  const auto filler = ReferenceFiller(124);
  EXPECT_EQ(std::vector<std::uint8_t>(query.begin() + 3, query.end()),
            std::vector<std::uint8_t>(filler.begin(), filler.begin() + 62));
  const Report& reset = handle->written[1];
  EXPECT_EQ(reset[2], 0x05);
  EXPECT_EQ(std::vector<std::uint8_t>(reset.begin() + 3, reset.end()),
            std::vector<std::uint8_t>(filler.begin() + 62, filler.end()));
}

TEST_F(DeviceCommandsTest, QueryDeviceTakesTheIdentityFromAnswerBytes1To16) {
  handle->answers.push_back(
      Answer({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0xAA, 0xBB}));
  ASSERT_TRUE(commands.QueryDevice());
  for (int k = 0; k < 16; ++k) EXPECT_EQ(state.identity.bytes[k], k + 1);
}

// No answer is queued for the second query, so its read fails after its write went out. The third
// query fails at the write instead.
TEST_F(DeviceCommandsTest, AFailedQueryKeepsTheWholeEarlierIdentity) {
  handle->answers.push_back(Answer({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  ASSERT_TRUE(commands.QueryDevice());
  const DeviceIdentity before = state.identity;
  // The write goes out, the read fails.
  EXPECT_FALSE(commands.QueryDevice());
  EXPECT_EQ(state.identity.bytes, before.bytes);
  handle->failWrites = true;
  EXPECT_FALSE(commands.QueryDevice());
  EXPECT_EQ(state.identity.bytes, before.bytes);
}

// The second query has no answer left, so it fails. The stored checksum must survive that failure.
TEST_F(DeviceCommandsTest, ChecksumAnswerIsBigEndianAndAFailureKeepsTheOldValue) {
  handle->answers.push_back(Answer({0x12, 0x34, 0x56, 0x78}));
  ASSERT_TRUE(commands.QueryChecksum());
  EXPECT_EQ(state.deviceChecksum, 0x12345678u);
  EXPECT_EQ(handle->written.back()[2], 0x04);
  EXPECT_FALSE(commands.QueryChecksum());
  EXPECT_EQ(state.deviceChecksum, 0x12345678u);
}

TEST_F(DeviceCommandsTest, ResetDisablesTheButtonOnlyWhenItsWriteSucceeds) {
  handle->failWrites = true;
  EXPECT_FALSE(commands.ResetDevice());
  EXPECT_EQ(window.button, -1);
  handle->failWrites = false;
  EXPECT_TRUE(commands.ResetDevice());
  EXPECT_EQ(window.button, 0);
}

// Bytes 7 onward hold filler values 6 to 63, so the 64 values fill bytes 1 to 64. The first six
// give way to 0xCB, the command 0x00 and the unlock value.
TEST_F(DeviceCommandsTest, BeginProgrammingDrawsSixtyFourValuesAndOverwritesTheFirstSix) {
  ASSERT_TRUE(commands.BeginProgramming());
  const Report& begin = handle->written[0];
  EXPECT_EQ(begin[0], 0x00);
  EXPECT_EQ(begin[1], 0xCB);
  EXPECT_EQ(begin[2], 0x00);
  EXPECT_TRUE(
      std::equal(protocol::kUnlockValue.begin(), protocol::kUnlockValue.end(), begin.begin() + 3));
  const auto filler = ReferenceFiller(64);
  EXPECT_EQ(std::vector<std::uint8_t>(begin.begin() + 7, begin.end()),
            std::vector<std::uint8_t>(filler.begin() + 6, filler.end()));
}

// The report buffer is shared across commands: a write sets the command, the big-endian address,
// the count and its data from byte 9, and keeps bytes 0, 1 and 6 to 8 from the begin report. All
// 56 data bytes go out, although the count says 48.
TEST_F(DeviceCommandsTest, WriteSetsOnlyItsBytesAndMayCarryMoreDataThanItsCount) {
  ASSERT_TRUE(commands.BeginProgramming());
  std::array<std::uint8_t, 56> data;
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0xA0 + i);
  ASSERT_TRUE(commands.WriteFlash(0x7FC0, 48, data));
  const Report& begin = handle->written[0];
  const Report& write = handle->written[1];
  EXPECT_EQ(write[2], 0x02);
  EXPECT_EQ(write[3], 0x7F);
  EXPECT_EQ(write[4], 0xC0);
  EXPECT_EQ(write[5], 48);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), write.begin() + 9));
  for (std::size_t i : {0u, 1u, 6u, 7u, 8u}) EXPECT_EQ(write[i], begin[i]) << "byte " << i;

  // 0x0102 goes out as 0x01, 0x02. The two data bytes replace only bytes 9 and 10, and bytes 11
  // onward still hold data[2] onward from the 56-byte write.
  const std::array<std::uint8_t, 2> two{0x01, 0x02};
  ASSERT_TRUE(commands.WriteFlash(0x0102, 2, two));
  const Report& shorter = handle->written[2];
  EXPECT_EQ(shorter[3], 0x01);
  EXPECT_EQ(shorter[4], 0x02);
  EXPECT_EQ(shorter[9], 0x01);
  EXPECT_EQ(shorter[10], 0x02);
  // What the longer write left stays.
  EXPECT_TRUE(std::equal(data.begin() + 2, data.end(), shorter.begin() + 11));
}

}  // namespace
}  // namespace quillon::test
