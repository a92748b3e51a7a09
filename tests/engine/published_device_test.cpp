// The published handle: a command keeps the handle it took, a replaced handle
// is released once nobody uses it, and publishing while an update runs on
// another thread is race-free.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/engine/engine_fixture.h"

namespace quillon::test {
namespace {

TEST(PublishedDeviceTest, TakesWhatWasPublishedLast) {
  PublishedDevice published;
  EXPECT_EQ(published.Take(), nullptr);
  auto adapter = std::make_shared<sim::SimAdapter>(sim::DefaultIdentity());
  auto first = sim::OpenSimHandle(adapter, kTestWaitLimit);
  auto second = sim::OpenSimHandle(adapter, kTestWaitLimit);
  published.Publish(first);
  EXPECT_EQ(published.Take(), first);
  published.Publish(second);
  EXPECT_EQ(published.Take(), second);
  published.Publish(nullptr);
  EXPECT_EQ(published.Take(), nullptr);
}

TEST(PublishedDeviceTest, AReplacedHandleIsReleasedOnceTheLastCommandHasIt) {
  auto adapter = std::make_shared<sim::SimAdapter>(sim::DefaultIdentity());
  {
    PublishedDevice published;
    published.Publish(sim::OpenSimHandle(adapter, kTestWaitLimit));
    auto inUse = published.Take();
    published.Publish(sim::OpenSimHandle(adapter, kTestWaitLimit));
    EXPECT_EQ(adapter->OpenHandles(), 2);
    inUse.reset();
    EXPECT_EQ(adapter->OpenHandles(), 1);
    published.Publish(sim::OpenSimHandle(adapter, kTestWaitLimit));
    EXPECT_EQ(adapter->OpenHandles(), 1);
    published.Publish(nullptr);
    EXPECT_EQ(adapter->OpenHandles(), 0);
    published.Publish(sim::OpenSimHandle(adapter, kTestWaitLimit));
  }
  EXPECT_EQ(adapter->OpenHandles(), 0);
  EXPECT_EQ(adapter->HandlesOpened(), 4);
}

// A handle that has the next handle published while its command is using it.
class ReplacedWhileWriting final : public DeviceHandle {
 public:
  ReplacedWhileWriting(UpdateState& state, std::shared_ptr<DeviceHandle> inner,
                       std::shared_ptr<DeviceHandle> next, bool& alive)
      : state_(state), inner_(std::move(inner)), next_(std::move(next)), alive_(alive) {
    alive_ = true;
  }
  ~ReplacedWhileWriting() override { alive_ = false; }
  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) override {
    if (next_) state_.device.Publish(std::move(next_));
    // Still alive: the command holds it.
    return alive_ && inner_->WriteReport(report);
  }
  bool ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) override {
    return alive_ && inner_->ReadReport(report);
  }

 private:
  UpdateState& state_;
  std::shared_ptr<DeviceHandle> inner_;
  std::shared_ptr<DeviceHandle> next_;
  bool& alive_;
};

// A handle that reads only answers to queries written through it, as a real
// handle does: a read with no query of its own outstanding fails.
class AnswersOwnQueriesOnly final : public DeviceHandle {
 public:
  explicit AnswersOwnQueriesOnly(std::shared_ptr<DeviceHandle> inner) : inner_(std::move(inner)) {}
  bool WriteReport(std::span<const std::uint8_t, protocol::kReportSize> report) override {
    if (!inner_->WriteReport(report)) return false;
    if (report[2] == protocol::kQueryDevice || report[2] == protocol::kQueryChecksum)
      ++queriesOutstanding_;
    return true;
  }
  bool ReadReport(std::span<std::uint8_t, protocol::kReportSize> report) override {
    if (queriesOutstanding_ == 0) return false;
    --queriesOutstanding_;
    return inner_->ReadReport(report);
  }

 private:
  std::shared_ptr<DeviceHandle> inner_;
  int queriesOutstanding_ = 0;
};

TEST_F(EngineTest, AnAnswerIsReadThroughTheHandleThatCarriedItsRequest) {
  Start();
  bool alive = false;
  // Published while the first query's request is on its way.
  auto replacement =
      std::make_shared<AnswersOwnQueriesOnly>(sim::OpenSimHandle(adapter, kTestWaitLimit));
  state.device.Publish(std::make_shared<ReplacedWhileWriting>(
      state, sim::OpenSimHandle(adapter, kTestWaitLimit), replacement, alive));
  command->OnUpdateFirmware();
  EXPECT_FALSE(alive);
  EXPECT_EQ(window.shown, std::vector<Shown>{kSuccess});
  EXPECT_EQ(state.device.Take(), replacement);
}

TEST_F(EngineTest, UpdatesSucceedWhileAnotherThreadRepublishesEveryFewReports) {
  Start();
  std::atomic<bool> done{false};
  std::atomic<int> published{0};
  std::thread scanner([&] {
    // Like the scanner: a fresh handle to the same adapter, cycle after cycle.
    while (!done.load()) {
      state.device.Publish(sim::OpenSimHandle(adapter, kTestWaitLimit));
      published.fetch_add(1);
      std::this_thread::yield();
    }
  });
  // Updates go on until the other thread has republished many times, however
  // little time a busy machine gives it; the deadline only stops a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int runs = 0;
  while (runs < 3 || (published.load() < 100 && std::chrono::steady_clock::now() < deadline)) {
    command->OnUpdateFirmware();
    ++runs;
  }
  done.store(true);
  scanner.join();
  EXPECT_GE(published.load(), 100);
  EXPECT_EQ(window.shown, std::vector<Shown>(runs, kSuccess));
  // Only the published one is still open.
  EXPECT_EQ(adapter->OpenHandles(), 1);
}

TEST(PublishedDeviceTest, ManyTakersAndOnePublisherNeverSeeAReleasedHandle) {
  auto adapter = std::make_shared<sim::SimAdapter>(sim::DefaultIdentity());
  PublishedDevice published;
  std::atomic<bool> done{false};
  std::vector<std::thread> takers;
  for (int t = 0; t < 3; ++t)
    takers.emplace_back([&] {
      while (!done.load())
        if (auto handle = published.Take()) {
          Report report{};
          handle->WriteReport(report);
        }
    });
  for (int n = 0; n < 2000; ++n)
    published.Publish(n % 7 == 0 ? nullptr : sim::OpenSimHandle(adapter, kTestWaitLimit));
  done.store(true);
  for (auto& taker : takers) taker.join();
  EXPECT_EQ(adapter->OpenHandles(), published.Take() ? 1 : 0);
}

}  // namespace
}  // namespace quillon::test
