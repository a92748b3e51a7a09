/*
 * Builds the reports an adapter should receive during one signed update, and the flash it should
 * then hold, without running the engine. FlashOfSigned unscrambles the stored flash content.
 * TraceBuilder keeps a single report buffer that each command rewrites in part and records a copy
 * of it at every send. Its filler comes from one ReferenceFiller whose sequence runs on across
 * reports, so the order of Fill calls must match the order in which the engine draws filler.
 */
#include "tests/support/expected_update_trace.h"

#include <algorithm>

#include "engine/adapter_protocol.h"
#include "engine/byte_order.h"
#include "tests/support/reference_filler.h"

namespace quillon::rig {
namespace {

// A signed image stores its flash content after the header, every byte
// XORed with the scramble constant.
std::array<std::uint8_t, kFlashSize> FlashOfSigned(const FirmwareImage& stored) {
  std::array<std::uint8_t, kFlashSize> flash;
  for (std::size_t i = 0; i < kFlashSize; ++i)
    flash[i] = stored[kSignedHeaderSize + i] ^ protocol::kScrambleConstant;
  return flash;
}

// The one report buffer, rebuilt in place command after command.
class TraceBuilder {
 public:
  void Fill(std::size_t first) {
    // Draws filler for every byte from `first` to the report's end; nothing else resets the
    // buffer, so bytes a step leaves alone keep the previous report's contents.
    for (std::size_t i = first; i < report_.size(); ++i) report_[i] = filler_.Next();
  }
  void Command(std::uint8_t command) {
    report_[0] = protocol::kReportId;
    report_[1] = protocol::kLeadByte;
    report_[2] = command;
  }
  // Write draws no filler: bytes after the data keep whatever earlier reports left there, and the
  // recorded copy includes them.
  void Write(std::uint16_t address, std::uint8_t count, const std::uint8_t* data,
             std::size_t dataSize) {
    report_[2] = protocol::kWrite;
    StoreBigEndian16(std::span(report_).subspan<protocol::kWriteAddressHigh, 2>(), address);
    report_[protocol::kWriteCount] = count;
    std::copy_n(data, dataSize, report_.begin() + protocol::kWriteData);
    Send();
  }
  void Send() { trace_.push_back(report_); }
  Report& report() { return report_; }
  std::vector<Report> Take() { return std::move(trace_); }

 private:
  Report report_{};
  ReferenceFiller filler_;
  std::vector<Report> trace_;
};

}  // namespace

std::vector<Report> ExpectedSignedUpdateTrace(const FirmwareImage& stored,
                                              const DeviceIdentity& identity) {
  const auto flash = FlashOfSigned(stored);
  TraceBuilder trace;

  trace.Command(protocol::kQueryDevice);
  trace.Fill(3);
  trace.Send();

  // Begin-programming draws filler for bytes 1-64, then its first six bytes
  // are overwritten.
  trace.report()[0] = protocol::kReportId;
  trace.Fill(1);
  trace.Command(protocol::kBeginProgramming);
  std::copy(protocol::kUnlockValue.begin(), protocol::kUnlockValue.end(),
            trace.report().begin() + 3);
  trace.Send();

  trace.Write(kLastFlashAddress, 1, &flash[kLastFlashAddress], 1);
  trace.Write(kTrailerStart, 12, &flash[kTrailerStart], 12);
  trace.Write(kKeptBytesStart, 3, identity.KeptBytes().data(), 3);
  for (std::size_t address = 0; address < kTrailerStart; address += protocol::kMaxWriteCount) {
    // Each body write carries a full kMaxWriteCount bytes of flash, but the last one's count is
    // only what remains before the trailer: a chunk starting 20 bytes short of kTrailerStart gets
    // a count of 20.
    const bool last = address + protocol::kMaxWriteCount >= kTrailerStart;
    trace.Write(static_cast<std::uint16_t>(address),
                static_cast<std::uint8_t>(last ? kTrailerStart - address : 56), &flash[address],
                protocol::kMaxWriteCount);
  }

  for (const auto command :
       {protocol::kQueryChecksum, protocol::kQueryChecksum, protocol::kReset}) {
    trace.Command(command);
    trace.Fill(3);
    trace.Send();
  }
  return trace.Take();
}

std::array<std::uint8_t, kFlashSize> ExpectedFlash(const FirmwareImage& stored,
                                                   const DeviceIdentity& identity) {
  // The same content the trace writes, except that the three kept bytes come from the adapter and
  // not from the image.
  auto flash = FlashOfSigned(stored);
  std::copy(identity.KeptBytes().begin(), identity.KeptBytes().end(),
            flash.begin() + kKeptBytesStart);
  return flash;
}

}  // namespace quillon::rig
