// quillon-rig-check: checks what the simulated adapter left in its save
// folder.
//   quillon-rig-check commands <folder>
//       prints the commands the adapter received (see CommandSummary)
//   quillon-rig-check signed-update <folder>
//       checks that the adapter with the default identity received exactly
//       the reports of one update with the built-in image, byte for byte,
//       and holds its flash content; prints the first difference
//   quillon-rig-check flash <folder>
//       checks only the flash: the built-in image with the default
//       identity's kept bytes at 0x7FFC-0x7FFE, whatever came before
// Exit code: 0 as expected, 1 not as expected, 2 bad usage or files.

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "engine/firmware_image.h"
#include "sim/model/sim_adapter.h"
#include "tests/support/adapter_record.h"
#include "tests/support/expected_update_trace.h"

namespace {

using namespace quillon;

void PrintReport(const char* label, const Report& report) {
  std::printf("%s:", label);
  for (const auto byte : report) std::printf(" %02X", byte);
  std::printf("\n");
}

// The number of differences found (0 or 1), the first one printed.
int CompareFlash(const rig::AdapterRecord& record) {
  const auto flash = rig::ExpectedFlash(BuiltInImages()[0], sim::DefaultIdentity());
  for (std::size_t address = 0; address < flash.size(); ++address) {
    if (record.flash[address] != flash[address]) {
      std::printf("flash 0x%04zX holds 0x%02X, expected 0x%02X\n", address, record.flash[address],
                  flash[address]);
      return 1;
    }
  }
  return 0;
}

int CheckFlash(const rig::AdapterRecord& record) {
  if (CompareFlash(record) != 0) return 1;
  std::printf("flash holds the image with the kept bytes\n");
  return 0;
}

int CheckSignedUpdate(const rig::AdapterRecord& record) {
  const FirmwareImage& image = BuiltInImages()[0];
  const DeviceIdentity identity = sim::DefaultIdentity();
  const auto expected = rig::ExpectedSignedUpdateTrace(image, identity);
  int failures = 0;
  if (record.reports.size() != expected.size()) {
    std::printf("the adapter received %zu reports, expected %zu (%s)\n", record.reports.size(),
                expected.size(), rig::CommandSummary(record.reports).c_str());
    ++failures;
  }
  for (std::size_t i = 0; i < std::min(record.reports.size(), expected.size()); ++i) {
    if (record.reports[i] != expected[i]) {
      std::printf("report %zu differs\n", i + 1);
      PrintReport("expected", expected[i]);
      PrintReport("received", record.reports[i]);
      ++failures;
      break;
    }
  }
  failures += CompareFlash(record);
  if (failures == 0)
    std::printf("%zu reports as expected; flash holds the image with the kept bytes\n",
                expected.size());
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // plain newlines for the calling script
  if (argc != 3) {
    std::fprintf(stderr, "usage: quillon-rig-check commands|signed-update|flash <folder>\n");
    return 2;
  }
  std::string error;
  const auto record = rig::ReadAdapterRecord(argv[2], error);
  if (!record) {
    std::fprintf(stderr, "quillon-rig-check: %s\n", error.c_str());
    return 2;
  }
  const std::string_view check = argv[1];
  if (check == "commands") {
    std::printf("%s\n", rig::CommandSummary(record->reports).c_str());
    return 0;
  }
  if (check == "signed-update") return CheckSignedUpdate(*record);
  if (check == "flash") return CheckFlash(*record);
  std::fprintf(stderr, "quillon-rig-check: unknown check %s\n", argv[1]);
  return 2;
}
