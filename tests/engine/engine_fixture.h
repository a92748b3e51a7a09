#pragma once
// What the engine tests share: a window that records what the user would see
// and answers questions from a script, and a fixture that wires it and the
// test images to the engine.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/update_command.h"
#include "engine/update_state.h"
#include "engine/window_services.h"
#include "sim/sim_adapter.h"
#include "tests/support/shown_prompt.h"
#include "tests/support/test_images.h"

namespace quillon::test {

class FakeWindow final : public WindowServices {
 public:
  PromptAnswer Prompt(const std::string& text, const std::string& caption,
                      PromptStyle style) override {
    shown.push_back({text, caption, style});
    events.push_back("prompt");
    if (style != PromptStyle::Question) return PromptAnswer::Ok;
    if (answers.empty()) return PromptAnswer::Yes;
    const PromptAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowBusyCursor() override { events.push_back("busy"); }
  void ClearBusyCursor() override { events.push_back("clear"); }
  void SetUpdateButtonEnabled(bool enabled) override {
    button = enabled ? 1 : 0;
    events.push_back(enabled ? "enable" : "disable");
  }
  void WriteDiagnostic(const std::string& line) override { diagnostics.push_back(line); }
  void ProgrammingReportSent(int sent, int total) override { progress.push_back({sent, total}); }
  void UpdateEnded(const UpdateOutcome& outcome) override {
    outcomes.push_back(outcome);
    shownAtEnd = shown.size();
  }

  std::vector<Shown> shown;
  std::vector<std::string> diagnostics;
  // Each programming report as the engine told it: {sent, total}.
  std::vector<std::pair<int, int>> progress;
  std::vector<UpdateOutcome> outcomes;
  std::size_t shownAtEnd = 0;        // messages shown when the last run ended
  std::deque<PromptAnswer> answers;  // for questions; Yes when empty
  std::vector<std::string> events;
  int button = -1;  // -1: never set
};

// The filler generator written out once more, independently of filler.h:
// the low bytes of its first `count` values from state 1.
inline std::vector<std::uint8_t> ReferenceFiller(std::size_t count) {
  std::vector<std::uint8_t> bytes;
  std::uint64_t state = 1;
  for (std::size_t i = 0; i < count; ++i) {
    state = (state * 214013 + 2531011) % (std::uint64_t{1} << 32);
    bytes.push_back(static_cast<std::uint8_t>((state / 65536) % 32768 % 256));
  }
  return bytes;
}

// Short enough for tests that wait for answers that never come.
inline constexpr std::chrono::milliseconds kTestWaitLimit{200};

class EngineTest : public testing::Test {
 protected:
  // The engine with these images and a default adapter published.
  void Start(std::vector<FirmwareImage> images = {DemoSignedImage()},
             const DeviceIdentity& identity = sim::DefaultIdentity()) {
    images_ = std::move(images);
    adapter = std::make_shared<sim::SimAdapter>(identity);
    state.device.Publish(sim::OpenSimHandle(adapter, kTestWaitLimit));
    command = std::make_unique<UpdateCommand>(state, window, ImageTable(images_));
  }

  std::vector<Report> ReportsWithCommand(std::uint8_t number) const {
    std::vector<Report> found;
    for (const Report& r : adapter->Received())
      if (r[2] == number) found.push_back(r);
    return found;
  }
  bool Programmed() const { return !ReportsWithCommand(protocol::kBeginProgramming).empty(); }

  UpdateState state;
  FakeWindow window;
  std::shared_ptr<sim::SimAdapter> adapter;
  std::unique_ptr<UpdateCommand> command;

 private:
  std::vector<FirmwareImage> images_;
};

}  // namespace quillon::test
