// The "Update Firmware" command against an adapter that the fuzz input
// drives, pressed several times in one run. Input layout, front to back:
//   16 bytes  the adapter's identity, its honest answer to query-device
//   1 byte    images in the table: 1 + value % 3, each as fuzzed_images.h reads it
//   1 byte    presses: 1 + value % 4
// then, as the presses run: one byte at the start of each press (bit 0: no
// adapter is published for it; bit 1: the handle of the last press stays,
// else the scanner has opened the adapter afresh), and the adapter's and the
// user's decisions as hostile_adapter.h and scripted_window.h take them.
// Every press is checked against what it owed the adapter and the user; a
// broken promise aborts.

#include <cstddef>
#include <cstdint>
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
#include "fuzz/update/reference_filler.h"
#include "fuzz/update/scripted_window.h"
#include "fuzz/update/violation.h"

namespace quillon::fuzz {
namespace {

constexpr std::uint8_t kNoAdapter = 1 << 0;
constexpr std::uint8_t kKeepHandle = 1 << 1;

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
  ReferenceFiller filler;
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
