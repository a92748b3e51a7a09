// Input reports that wait on a handle before a query (an answer that came
// after the wait limit, or a report the adapter sent unasked) are dropped
// before the query goes out, so they are never taken for its answer.

#include <gtest/gtest.h>

#include <deque>

#include "tests/engine/engine_fixture.h"

namespace quillon::test {
namespace {

// A handle with an input queue of its own in front of the adapter, as the
// system keeps one for every open HID handle.
class QueueingHandle final : public DeviceHandle {
 public:
  explicit QueueingHandle(std::shared_ptr<DeviceHandle> adapter) : adapter_(std::move(adapter)) {}

  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) override {
    events.push_back(report[2] == protocol::kQueryDevice     ? "write query-device"
                     : report[2] == protocol::kQueryChecksum ? "write query-checksum"
                                                             : "write");
    return adapter_->WriteReport(report);
  }
  bool ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) override {
    if (queued.empty()) return adapter_->ReadReport(report);
    std::copy(queued.front().begin(), queued.front().end(), report.begin());
    queued.pop_front();
    return true;
  }
  void DiscardQueuedInput() override {
    queued.clear();
    events.push_back("discard");
  }

  std::deque<Report> queued;
  std::vector<std::string> events;

 private:
  std::shared_ptr<DeviceHandle> adapter_;
};

class QueuedInputTest : public EngineTest {
 protected:
  void SetUp() override {
    Start();
    handle = std::make_shared<QueueingHandle>(sim::OpenSimHandle(adapter, kTestWaitLimit));
    state.device.Publish(handle);
  }

  std::shared_ptr<QueueingHandle> handle;
};

TEST_F(QueuedInputTest, AReportSentUnaskedBeforeThePressIsNotTakenForTheIdentity) {
  Report unasked;
  unasked.fill(0xA5);
  unasked[0] = 0x00;
  handle->queued.push_back(unasked);

  command->OnUpdateFirmware();

  EXPECT_EQ(window.shown, std::vector<Shown>{kSuccess});
  EXPECT_TRUE(Programmed());
}

TEST_F(QueuedInputTest, LateAnswersOfAnEarlierPressAreNotTakenForTheChecksum) {
  // Two answers of an earlier press that came after the wait limit: a
  // checksum that would not match, and an identity.
  Report staleChecksum{};
  staleChecksum[1] = 0xDE;
  Report staleIdentity{};
  handle->queued = {staleChecksum, staleIdentity};

  command->OnUpdateFirmware();

  EXPECT_EQ(window.shown, std::vector<Shown>{kSuccess});
}

TEST_F(QueuedInputTest, EveryQueryDiscardsTheQueueRightBeforeItsWrite) {
  command->OnUpdateFirmware();

  int queries = 0;
  for (std::size_t i = 0; i < handle->events.size(); ++i) {
    const std::string& event = handle->events[i];
    if (event == "discard") {
      ASSERT_LT(i + 1, handle->events.size());
      EXPECT_TRUE(handle->events[i + 1].starts_with("write query-")) << handle->events[i + 1];
    } else if (event.starts_with("write query-")) {
      ++queries;
      ASSERT_GT(i, 0u);
      EXPECT_EQ(handle->events[i - 1], "discard") << event;
    }
  }
  EXPECT_EQ(queries, 3);  // the identity and two checksums
}

}  // namespace
}  // namespace quillon::test
