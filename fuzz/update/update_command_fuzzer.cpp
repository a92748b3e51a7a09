// The "Update Firmware" command against an adapter that the fuzz input
// drives, pressed several times in one run. Input layout, front to back:
//   16 bytes  the adapter's identity, its honest answer to query-device
//   1 byte    images in the table: 1 + value % 3, each as fuzzed_images.h reads it
//   1 byte    presses: 1 + value % 4
// then, as the presses run: one byte at the start of each press (bit 0: no
// adapter is published for it; bit 1: the handle of the last press stays,
// else the scanner has opened the adapter afresh), and the adapter's and the
// user's decisions as hostile_adapter.h and scripted_window.h take them.
// Every press is checked against what it owed the adapter and the user, and
// the outcome the engine tells against the way the press ended; a
// broken promise aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/update_command.h"
#include "engine/update_state.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzzed_images.h"
#include "fuzz/update/expected_press.h"
#include "fuzz/update/hostile_adapter.h"
#include "fuzz/update/press_invariants.h"
#include "fuzz/update/press_record.h"
#include "fuzz/update/scripted_window.h"
#include "fuzz/update/violation.h"
#include "tests/support/reference_filler.h"

namespace quillon::fuzz {
namespace {

constexpr std::uint8_t kNoAdapter = 1 << 0;
constexpr std::uint8_t kKeepHandle = 1 << 1;

// The engine's word for how a press ended that the walk worked out.
UpdateResult ResultOf(Outcome outcome, bool published) {
  switch (outcome) {
    case Outcome::QueryFailed:
      return published ? UpdateResult::kDeviceError : UpdateResult::kNoAdapter;
    case Outcome::Locked:
    case Outcome::Mismatch:
      return UpdateResult::kImageRefused;
    case Outcome::DifferentProduct:
      return UpdateResult::kDifferentProduct;
    case Outcome::NoUpdateNeeded:
      return UpdateResult::kNoUpdateNeeded;
    case Outcome::DowngradeDeclined:
      return UpdateResult::kDowngradeDeclined;
    case Outcome::WriteFailed:
      return UpdateResult::kDeviceError;
    case Outcome::ChecksumFailed:
      return UpdateResult::kVerifyFailed;
    case Outcome::Success:
      return UpdateResult::kSuccess;
    case Outcome::SuccessButResetFailed:
      return UpdateResult::kResetWarning;
  }
  return UpdateResult::kDeviceError;
}

std::string Hex(std::uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

// The code the engine tells is the one its last message showed, if any.
bool CodeAsShown(const UpdateOutcome& told, const PressRecord& record) {
  const std::string last = record.prompts.empty() ? "" : record.prompts.back().text;
  if (told.code == 0) return last.find("Error code:") == std::string::npos;
  return last.starts_with("Error code:" + Hex(told.code));
}

int ResetsSent(const PressRecord& record) {
  int resets = 0;
  for (const IoEvent& event : record.io)
    if (event.kind == IoEvent::Kind::Write && event.report[2] == protocol::kReset) ++resets;
  return resets;
}

void RunInput(FuzzInput& input) {
  DeviceIdentity identity;
  input.Fill(std::span(identity.bytes));
  std::vector<FirmwareImage> images(1 + input.Byte() % 3);
  for (FirmwareImage& image : images) image = ReadFuzzedImage(input, identity);
  const int presses = 1 + input.Byte() % 4;

  UpdateState state;
  HostileAdapter adapter(input, identity, state.device);
  PressRecord record;
  ScriptedWindow window(input, adapter, record);
  UpdateCommand command(state, window, ImageTable(images));
  rig::ReferenceFiller filler;
  for (int press = 1; press <= presses; ++press) {
    const std::uint8_t start = input.Byte();
    record = PressRecord{.press = press, .published = !(start & kNoAdapter)};
    adapter.BeginPress(press);
    if (!record.published)
      state.device.Publish(nullptr);
    else if (!(start & kKeepHandle) || !state.device.Take())
      adapter.PublishFreshHandle();

    command.OnUpdateFirmware();

    record.io = adapter.Events();
    CheckPressInvariants(record, filler);
    const Outcome outcome = CheckPressAgainstWalk(record, images);
    const int due = record.published ? ResetsFor(outcome) : 0;
    Require(ResetsSent(record) == due, [&] {
      return "press " + std::to_string(press) + " ended in \"" + OutcomeName(outcome) +
             "\" and sent " + std::to_string(ResetsSent(record)) + " reset commands, not " +
             std::to_string(due);
    });
    Require(
        record.ended.size() == 1 && record.ended[0].result == ResultOf(outcome, record.published) &&
            CodeAsShown(record.ended[0], record),
        [&] {
          return "press " + std::to_string(press) + " ended in \"" + OutcomeName(outcome) +
                 "\" but the engine told " + std::to_string(record.ended.size()) +
                 " outcome(s), the first " +
                 (record.ended.empty() ? std::string("none")
                                       : std::to_string(static_cast<int>(record.ended[0].result)) +
                                             " with code " + Hex(record.ended[0].code));
        });
  }
  state.device.Publish(nullptr);
}

}  // namespace
}  // namespace quillon::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quillon::fuzz::FuzzInput input({data, size});
  quillon::fuzz::RunInput(input);
  return 0;
}
