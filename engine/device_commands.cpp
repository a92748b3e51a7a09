/*
 * Builds each update-mode command in the state's single output report and sends it on the handle
 * taken from the state. For the two queries it reads the answer into the input report. Every
 * failed transfer is logged with the report's number and command. Query-device restarts the report
 * count, and writes reuse the report begin-programming built.
 */
#include "engine/device_commands.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <string>

#include "engine/byte_order.h"

namespace quillon {

namespace {
constexpr std::size_t kLastByte = protocol::kReportSize - 1;

const char* CommandName(std::uint8_t command) {
  switch (command) {
    case protocol::kBeginProgramming:
      return "begin-programming";
    case protocol::kWrite:
      return "write";
    case protocol::kQueryDevice:
      return "query-device";
    case protocol::kQueryChecksum:
      return "query-checksum";
    case protocol::kReset:
      return "reset";
  }
  return "unknown command";
}
}  // namespace

void DeviceCommands::Fill(std::size_t first, std::size_t last) {
  auto out = state_.OutputReport();
  // The range is inclusive: Fill(3, 64) draws 62 filler values.
  for (std::size_t i = first; i <= last; ++i) out[i] = filler_.Next();
}

bool DeviceCommands::SendReport(DeviceHandle* handle) {
  // Counted before the transfer, so a failure log names this report.
  ++reportNumber_;
  // Only a null handle sets this; a present handle clears it even when its transfer fails.
  foundNoAdapter_ = !handle;
  if (handle && handle->WriteReport(state_.OutputReport())) return true;
  LogFailure("write", handle);
  return false;
}

bool DeviceCommands::ReceiveReport(DeviceHandle* handle) {
  if (handle && handle->ReadReport(state_.InputReport())) return true;
  LogFailure("read of the answer", handle);
  return false;
}

void DeviceCommands::LogFailure(const char* transfer, const DeviceHandle* handle) const {
  if (!log_) return;
  const std::string why = handle ? handle->DescribeLastFailure() : std::string();
  const char* reason = !handle       ? "no adapter is published"
                       : why.empty() ? "the device gave no reason"
                                     : why.c_str();
  char line[400];
  // Byte 2 holds the command number, so the line names the command whose report failed.
  std::snprintf(line, sizeof line, "report %u (%s): %s failed: %s", reportNumber_,
                CommandName(state_.OutputReport()[2]), transfer, reason);
  log_->WriteDiagnostic(line);
}

void DeviceCommands::PrepareCommand(protocol::Command command) {
  auto out = state_.OutputReport();
  out[0] = protocol::kReportId;
  out[1] = protocol::kLeadByte;
  out[2] = command;
  Fill(3, kLastByte);
}

bool DeviceCommands::Query(protocol::Command command, DeviceHandle* handle) {
  PrepareCommand(command);
  // With no handle SendReport still runs, so the failure is logged and FoundNoAdapter reports it.
  if (handle) DropInputUntilQuiet(*handle);
  return SendReport(handle) && ReceiveReport(handle);
}

bool DeviceCommands::QueryDevice() {
  // Restarting here makes this query report 1.
  reportNumber_ = 0;
  // Kept in a local until the command returns, so a handle the scanner replaces meanwhile stays
  // open for it.
  const auto handle = state_.device.Take();
  if (!Query(protocol::kQueryDevice, handle.get())) return false;
  // Bytes 1 to 16 of the answer are the device identity.
  const auto answer = state_.InputReport().subspan<1, 16>();
  std::copy(answer.begin(), answer.end(), state_.identity.bytes.begin());
  return true;
}

bool DeviceCommands::QueryChecksum() {
  const auto handle = state_.device.Take();
  if (!Query(protocol::kQueryChecksum, handle.get())) return false;
  const auto in = state_.InputReport();
  // Bytes 1-4 are big-endian: 00 01 02 03 reads as 0x00010203.
  state_.deviceChecksum = LoadBigEndian32(in.subspan<1, 4>());
  return true;
}

bool DeviceCommands::ResetDevice() {
  const auto handle = state_.device.Take();
  PrepareCommand(protocol::kReset);
  // No answer is read for the reset; the button is disabled only once the report went out.
  if (!SendReport(handle.get())) return false;
  button_.SetUpdateButtonEnabled(false);
  return true;
}

bool DeviceCommands::BeginProgramming() {
  const auto handle = state_.device.Take();
  auto out = state_.OutputReport();
  out[0] = protocol::kReportId;
  // All 64 values are drawn; the first six are then overwritten.
  Fill(1, kLastByte);
  out[1] = protocol::kLeadByte;
  out[2] = protocol::kBeginProgramming;
  std::copy(protocol::kUnlockValue.begin(), protocol::kUnlockValue.end(), out.begin() + 3);
  return SendReport(handle.get());
}

// A write report is not built from scratch: bytes 0-1 (report ID and lead
// byte) and 6-8 (the unlock value's last byte and two filler bytes) keep
// what begin-programming put there, which is what the adapter is driven
// with. Every write goes out after begin-programming, and no other command
// comes between them.
std::span<std::uint8_t, protocol::kReportSize> DeviceCommands::ReportAfterBeginProgramming() {
  return state_.OutputReport();
}

bool DeviceCommands::WriteFlash(std::uint16_t address, std::uint8_t count,
                                std::span<const std::uint8_t> data) {
  // With at most 56 data bytes from byte 9, the data ends by byte 64, the last of the 65.
  assert(data.size() <= protocol::kMaxWriteCount);
  const auto handle = state_.device.Take();
  auto out = ReportAfterBeginProgramming();
  out[2] = protocol::kWrite;
  StoreBigEndian16(out.subspan<protocol::kWriteAddressHigh, 2>(), address);
  out[protocol::kWriteCount] = count;
  std::copy(data.begin(), data.end(), out.begin() + protocol::kWriteData);
  return SendReport(handle.get());
}

}  // namespace quillon
