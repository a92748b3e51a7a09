#pragma once
// What the tests of quillon-cli share: the programs, a testbed, and the
// adapter's record told the way the Wine rig tells it.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/firmware_image.h"
#include "sim/model/sim_adapter.h"
#include "tests/support/adapter_record.h"
#include "tests/support/expected_update_trace.h"
#include "tests/support/linux/cli_process.h"
#include "tests/support/linux/emulated_adapter.h"
#include "tests/support/linux/testbed.h"

namespace quillon::test {

// quillon-cli, and the same program with an image table whose image an
// adapter running 0x02 is offered as a downgrade.
inline const std::string kCli = QUILLON_CLI;
inline const std::string kCliWithDowngrade = QUILLON_CLI_DOWNGRADE_IMAGE;

inline constexpr std::string_view kFullUpdate =
    "query-device begin-programming write*588 query-checksum*2 reset";

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The default identity with one byte changed.
inline DeviceIdentity IdentityWith(std::size_t byte, std::uint8_t value) {
  DeviceIdentity identity = sim::DefaultIdentity();
  identity.bytes[byte] = value;
  return identity;
}

inline AdapterOptions WithIdentity(const DeviceIdentity& identity) {
  AdapterOptions options;
  options.identity = identity;
  return options;
}

// The adapter holds exactly the reports and the flash of one update with
// the built-in image, byte for byte.
inline void ExpectTheWholeUpdate(const sim::SimAdapter& adapter) {
  const FirmwareImage& image = BuiltInImages()[0];
  const std::vector<Report> expected =
      rig::ExpectedSignedUpdateTrace(image, sim::DefaultIdentity());
  const std::vector<Report> received = adapter.Received();
  ASSERT_EQ(rig::CommandSummary(received), kFullUpdate);
  for (std::size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(received[i], expected[i]) << "report " << i + 1;
  EXPECT_EQ(adapter.Flash(), rig::ExpectedFlash(image, sim::DefaultIdentity()));
}

class CliTest : public testing::Test {
 protected:
  Testbed testbed;
};

}  // namespace quillon::test
