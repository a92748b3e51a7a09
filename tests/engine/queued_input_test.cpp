// Input reports that reach a handle before a query (an answer that came
// after the wait limit, or a report the adapter sent unasked) are dropped
// before the query goes out, so they are never taken for its answer: those
// already queued, and those still on their way when the query begins.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>

#include "tests/engine/engine_fixture.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

// A report on its way to the handle: it reaches the handle's queue once the
// handle has waited this long for input since the press began, or when the
// next report is written, whichever comes first.
struct OnItsWay {
  Report report;
  std::chrono::milliseconds arrivesAfter;
};

// A handle with an input queue of its own in front of the adapter, as the
// system keeps one for every open HID handle. Time passes only while the
// handle waits for input.
class QueueingHandle final : public DeviceHandle {
 public:
  explicit QueueingHandle(std::shared_ptr<DeviceHandle> adapter) : adapter_(std::move(adapter)) {}

  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) override {
    // What is still on its way lands while the report goes out, ahead of
    // its answer.
    for (const OnItsWay& late : onItsWay) queued.push_back(late.report);
    onItsWay.clear();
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
  std::chrono::milliseconds InputSettleTime() const override { return settle; }
  bool DropNextInput(std::chrono::milliseconds wait) override {
    if (endless) {
      waited += 1ms;
      ++dropped;
      return true;
    }
    if (!queued.empty()) {
      queued.pop_front();
    } else if (!onItsWay.empty() && onItsWay.front().arrivesAfter <= waited + wait) {
      waited = onItsWay.front().arrivesAfter;
      onItsWay.pop_front();
    } else {
      waited += wait;
      events.push_back("quiet");
      return false;
    }
    ++dropped;
    events.push_back("drop");
    return true;
  }

  std::deque<Report> queued;
  std::deque<OnItsWay> onItsWay;
  // A device that sends a report every millisecond, for ever.
  bool endless = false;
  // What the handle says its input needs to settle.
  std::chrono::milliseconds settle = kInputSettleTime;
  std::chrono::milliseconds waited{0};
  int dropped = 0;
  std::vector<std::string> events;

 private:
  std::shared_ptr<DeviceHandle> adapter_;
};

Report Unasked() {
  Report unasked;
  unasked.fill(0xA5);
  unasked[0] = 0x00;
  return unasked;
}

class QueuedInputTest : public EngineTest {
 protected:
  void SetUp() override { Restart(); }
  void Restart() {
    Start();
    handle = std::make_shared<QueueingHandle>(sim::OpenSimHandle(adapter, kTestWaitLimit));
    state.device.Publish(handle);
  }

  std::shared_ptr<QueueingHandle> handle;
};

TEST_F(QueuedInputTest, AReportSentUnaskedBeforeThePressIsNotTakenForTheIdentity) {
  handle->queued.push_back(Unasked());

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

// A report that the adapter sent just before the press reaches the handle
// while the query-device command begins: an unasked one, or the late
// answer of an earlier press.
TEST_F(QueuedInputTest, AReportStillOnItsWayAsThePressBeginsIsNotTakenForTheIdentity) {
  Report staleChecksum{};
  staleChecksum[1] = 0xDE;
  const struct {
    const char* what;
    Report report;
    std::chrono::milliseconds arrivesAfter;
  } cases[] = {
      {"unasked, 1 ms", Unasked(), 1ms},
      {"unasked, 3 ms", Unasked(), 3ms},
      {"unasked, 10 ms", Unasked(), 10ms},
      {"unasked, as the endpoint's next poll and the stack delay it", Unasked(), 19ms},
      {"a late checksum answer, 3 ms", staleChecksum, 3ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    handle->onItsWay.push_back({c.report, c.arrivesAfter});

    command->OnUpdateFirmware();

    EXPECT_EQ(window.shown, std::vector<Shown>{kSuccess});
    EXPECT_TRUE(Programmed());
    EXPECT_EQ(handle->dropped, 1);
    window.shown.clear();
  }
}

// The handle knows how long its device's input needs: a slowly polled
// device's report may come later than the 20 ms a handle that cannot tell
// waits, and a quickly polled one's cannot.
TEST_F(QueuedInputTest, EachQueryWaitsForQuietAsLongAsItsHandleSays) {
  const struct {
    std::chrono::milliseconds settle;
    std::chrono::milliseconds arrivesAfter;
    bool dropped;
  } cases[] = {
      {74ms, 60ms, true},  // polled every 32 ms
      {20ms, 60ms, false},
      {10ms, 9ms, true},  // polled every frame
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.settle.count()) + " ms settle, a report after " +
                 std::to_string(c.arrivesAfter.count()) + " ms");
    Restart();
    handle->settle = c.settle;
    handle->onItsWay.push_back({Unasked(), c.arrivesAfter});

    command->OnUpdateFirmware();

    EXPECT_EQ(handle->dropped, c.dropped ? 1 : 0);
    // Taken for the identity where it was not dropped.
    EXPECT_EQ(window.shown == std::vector<Shown>{kSuccess}, c.dropped);
    // Each query waited for quiet as long as the handle said: three after
    // the drop, or the first, which then read the report.
    EXPECT_EQ(handle->waited, c.dropped ? c.arrivesAfter + 3 * c.settle : c.settle);
    window.shown.clear();
  }
}

TEST_F(QueuedInputTest, ADeviceThatNeverStopsSendingDoesNotHoldTheUpdate) {
  handle->endless = true;

  command->OnUpdateFirmware();

  EXPECT_EQ(window.shown, std::vector<Shown>{kSuccess});
}

TEST_F(QueuedInputTest, EveryQueryWritesOnlyOnceItsInputHasSettled) {
  command->OnUpdateFirmware();

  int queries = 0;
  for (std::size_t i = 0; i < handle->events.size(); ++i) {
    const std::string& event = handle->events[i];
    if (!event.starts_with("write query-")) continue;
    ++queries;
    ASSERT_GT(i, 1u);
    EXPECT_EQ(handle->events[i - 2], "discard") << event;
    EXPECT_EQ(handle->events[i - 1], "quiet") << event;
  }
  EXPECT_EQ(queries, 3);  // the identity and two checksums
}

}  // namespace
}  // namespace quillon::test
