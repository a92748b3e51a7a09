#include "device_commands.h"

#include <algorithm>
#include <cassert>

namespace quillon {

namespace {
constexpr std::size_t kLastByte = protocol::kReportSize - 1;
}

void DeviceCommands::Fill(std::size_t first, std::size_t last) {
  auto out = state_.OutputReport();
  for (std::size_t i = first; i <= last; ++i) out[i] = filler_.Next();
}

int DeviceCommands::SendReport(DeviceHandle* handle) {
  return handle && handle->WriteReport(state_.OutputReport()) ? 1 : 0;
}

int DeviceCommands::ReceiveReport(DeviceHandle* handle) {
  return handle && handle->ReadReport(state_.InputReport()) ? 1 : 0;
}

void DeviceCommands::PrepareCommand(protocol::Command command) {
  auto out = state_.OutputReport();
  out[0] = protocol::kReportId;
  out[1] = protocol::kLeadByte;
  out[2] = command;
  Fill(3, kLastByte);
}

int DeviceCommands::Query(protocol::Command command, DeviceHandle* handle) {
  PrepareCommand(command);
  return SendReport(handle) && ReceiveReport(handle);
}

int DeviceCommands::QueryDevice() {
  const auto handle = state_.device.Take();
  if (!Query(protocol::kQueryDevice, handle.get())) return 0;
  const auto answer = state_.InputReport().subspan<1, 16>();
  std::copy(answer.begin(), answer.end(), state_.identity.bytes.begin());
  return 1;
}

int DeviceCommands::QueryChecksum() {
  const auto handle = state_.device.Take();
  if (!Query(protocol::kQueryChecksum, handle.get())) return 0;
  const auto in = state_.InputReport();
  state_.deviceChecksum = std::uint32_t{in[1]} << 24 | std::uint32_t{in[2]} << 16 |
                          std::uint32_t{in[3]} << 8 | std::uint32_t{in[4]};
  return 1;
}

int DeviceCommands::ResetDevice() {
  const auto handle = state_.device.Take();
  PrepareCommand(protocol::kReset);
  if (!SendReport(handle.get())) return 0;
  button_.SetUpdateButtonEnabled(false);
  return 1;
}

int DeviceCommands::BeginProgramming() {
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

int DeviceCommands::WriteFlash(std::uint16_t address, std::uint8_t count,
                               std::span<const std::uint8_t> data) {
  assert(data.size() <= protocol::kMaxWriteCount);
  const auto handle = state_.device.Take();
  auto out = state_.OutputReport();
  out[2] = protocol::kWrite;
  out[protocol::kWriteAddressHigh] = static_cast<std::uint8_t>(address >> 8);
  out[protocol::kWriteAddressLow] = static_cast<std::uint8_t>(address & 0xFF);
  out[protocol::kWriteCount] = count;
  std::copy(data.begin(), data.end(), out.begin() + protocol::kWriteData);
  return SendReport(handle.get());
}

}  // namespace quillon
