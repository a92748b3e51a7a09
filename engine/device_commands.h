#pragma once
// The five commands of the adapter's update mode. Each takes the published
// handle once, at its start, and returns whether it succeeded.

#include <cstdint>
#include <span>

#include "engine/filler.h"
#include "engine/update_state.h"
#include "engine/window_services.h"

namespace quillon {

class DeviceCommands {
 public:
  // A failed write or read is written to `log`, when there is one.
  DeviceCommands(UpdateState& state, UpdateButton& button, DiagnosticLog* log = nullptr)
      : state_(state), button_(button), log_(log) {}

  [[nodiscard]] bool QueryDevice();
  [[nodiscard]] bool QueryChecksum();
  [[nodiscard]] bool ResetDevice();
  [[nodiscard]] bool BeginProgramming();
  // Sets bytes 2-5 and the data from byte 9 on; data may be longer than count
  // (the last body write carries 56 bytes and announces 48).
  [[nodiscard]] bool WriteFlash(std::uint16_t address, std::uint8_t count,
                                std::span<const std::uint8_t> data);

  // The last command failed because no adapter was published.
  bool FoundNoAdapter() const { return foundNoAdapter_; }

 private:
  bool SendReport(DeviceHandle* handle);
  bool ReceiveReport(DeviceHandle* handle);
  void LogFailure(const char* transfer, const DeviceHandle* handle) const;
  // Report ID, lead byte, command number and filler in bytes 3-64.
  void PrepareCommand(protocol::Command command);
  // The output report as begin-programming left it, for a write to build on.
  std::span<std::uint8_t, protocol::kReportSize> ReportAfterBeginProgramming();
  bool Query(protocol::Command command, DeviceHandle* handle);
  void Fill(std::size_t first, std::size_t last);

  UpdateState& state_;
  UpdateButton& button_;
  DiagnosticLog* log_;
  FillerGenerator filler_;
  // Output reports sent since the query-device command that starts every
  // press, this one included; names the report in a diagnostic line.
  unsigned reportNumber_ = 0;
  bool foundNoAdapter_ = false;
};

}  // namespace quillon
