#pragma once
// What the simulated adapter answers on its pipes, without the pipes: the
// interface list, the HID library's requests and the reports of one
// connection. A connection reaches the adapter only while the adapter still
// shows the appearance it had when the connection was made, in the mode of
// the device path the connection was made to. Thread-safe.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/model/mode_switching_adapter.h"
#include "sim/model/sim_adapter.h"

namespace quillon::sim {

struct Connection {
  AdapterMode pathMode = AdapterMode::Absent;
  AdapterAppearance appearance;
};

struct ReportOutcome {
  enum class Answer { None, Ready, Fails, Never };
  // False: the writer's write fails.
  bool taken = false;
  Answer answer = Answer::None;
  Report answerReport{};
};

class AdapterService {
 public:
  // corruptReportAt: the 1-based number of the report whose first data byte
  // is flipped on its way to the adapter, as a bad cable would (0: none).
  AdapterService(std::shared_ptr<ModeSwitchingAdapter> adapter, const SimFaults& faults,
                 int corruptReportAt);

  // The "list" answer of the control pipe.
  std::string InterfaceList();
  // A device-pipe connection is counted open from Connect to Disconnect.
  Connection Connect(AdapterMode pathMode);
  void Disconnect();
  int OpenConnections() const { return openConnections_; }
  void Unplug() { adapter_->Unplug(); }
  void PlugIn() { adapter_->PlugIn(); }
  // The report of that 1-based number is held on its way to the adapter,
  // and its writer's write with it, until Resume() (0: none), so that a
  // test can act while an update is surely under way.
  void PauseAtReport(int number);
  bool Holding() const;
  void Resume();
  // A request of the HID library and its answer message.
  std::vector<std::uint8_t> AnswerRequest(const Connection& connection,
                                          std::span<const std::uint8_t> request);
  ReportOutcome TakeReport(const Connection& connection,
                           std::span<const std::uint8_t, protocol::kReportSize> report);

  // Leaves the adapter's record in the folder (see SaveAdapter); false on a
  // write error.
  bool Save(const std::filesystem::path& folder) const;

 private:
  std::chrono::milliseconds Now() const;
  bool Reaches(const Connection& connection);
  std::vector<std::uint8_t> AnswerIndexedString(std::span<const std::uint8_t> request);

  const std::shared_ptr<ModeSwitchingAdapter> adapter_;
  const bool neverAnswer_;
  const int corruptReportAt_;
  std::atomic<int> reportsArrived_{0};
  mutable std::mutex pauseMutex_;
  std::condition_variable resumed_;
  int pauseAtReport_ = 0;
  bool holding_ = false;
  std::atomic<int> openConnections_{0};
  mutable std::mutex timingMutex_;
  std::optional<std::chrono::steady_clock::time_point> firstReportTaken_;
  std::chrono::steady_clock::time_point lastReportTaken_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace quillon::sim
