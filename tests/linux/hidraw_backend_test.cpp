// The Linux HID system against umockdev: what udev lists, in what order,
// and reports through /dev/hidrawN as the engine sees them on Windows.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/hid_system.h"
#include "engine/device_handle.h"
#include "engine/firmware_image.h"
#include "engine/update_command.h"
#include "tests/support/expected_update_trace.h"
#include "tests/support/fake_window.h"
#include "tests/support/linux/emulated_adapter.h"
#include "tests/support/linux/testbed.h"
#include "tests/support/linux/usb_hid_records.h"

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

constexpr HidAttributes kKeyboard{0x046D, 0xC31C};

class HidrawBackendTest : public testing::Test {
 protected:
  // The first interface of a fresh enumeration with these identifiers.
  std::unique_ptr<HidDevice> OpenFirst(HidAttributes wanted) {
    for (unsigned index = 0;; ++index) {
      std::unique_ptr<HidDevice> device = hid.OpenInterface(index);
      if (!device) return nullptr;
      HidAttributes ids;
      if (device->GetAttributes(ids) && ids.vendorId == wanted.vendorId &&
          ids.productId == wanted.productId)
        return device;
    }
  }
  std::unique_ptr<HidDevice> OpenAdapter() {
    return OpenFirst({protocol::kUpdateModeVendorId, protocol::kUpdateModeProductId});
  }

  Testbed testbed;
  LinuxHidSystem hid;
};

TEST_F(HidrawBackendTest, InterfacesComeInTheOrderOfTheirNumbersWithTheirDevicesIdentities) {
  const HidAttributes update{protocol::kUpdateModeVendorId, protocol::kUpdateModeProductId};
  const HidAttributes normal{protocol::kNormalModeVendorId, protocol::kNormalModeProductIds[1]};
  // Added in another order than their numbers; hidraw10 sorts after hidraw2
  // by number, before it by name.
  testbed.Add(RecordsOf({.ids = kKeyboard, .port = "1-2", .devnum = 3, .hidraw = 10}).text);
  testbed.Add(RecordsOf({.ids = update, .port = "1-1", .devnum = 2, .hidraw = 2}).text);
  testbed.Add(RecordsOf({.ids = normal, .port = "1-3", .devnum = 4, .hidraw = 0}).text);

  struct Seen {
    std::string path;
    std::uint16_t vendorId, productId;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (unsigned index = 0; auto device = hid.OpenInterface(index); ++index) {
    HidAttributes ids;
    ASSERT_TRUE(device->GetAttributes(ids)) << device->Path();
    seen.push_back({std::string(device->Path()), ids.vendorId, ids.productId});
  }
  EXPECT_EQ(seen, (std::vector<Seen>{{"/dev/hidraw0", 0x0079, 0x1844},
                                     {"/dev/hidraw2", 0x1A34, 0xF516},
                                     {"/dev/hidraw10", 0x046D, 0xC31C}}));
}

TEST_F(HidrawBackendTest, TheEngineSeesTheAdaptersAnswerWhereItDoesOnWindows) {
  EmulatedAdapter adapter(testbed, {});
  auto device = OpenAdapter();
  ASSERT_NE(device, nullptr);

  Report query{protocol::kReportId, protocol::kLeadByte, protocol::kQueryDevice, 0x29, 0x23};
  ASSERT_TRUE(device->WriteReport(query));
  Report answer;
  answer.fill(0xEE);
  ASSERT_TRUE(device->ReadReport(answer));

  // The report reached the adapter whole, report ID first.
  EXPECT_EQ(adapter.Adapter().Received(), std::vector<Report>{query});
  // The answer comes back behind a report-ID byte: identity in bytes 1-16,
  // the rest of the 64 bytes the adapter sent (zeros) after it.
  Report expected{};
  const DeviceIdentity identity = sim::DefaultIdentity();
  std::ranges::copy(identity.bytes, expected.begin() + 1);
  EXPECT_EQ(answer, expected);
}

TEST_F(HidrawBackendTest, AWholeUpdateThroughHidrawSendsExactlyTheExpectedReports) {
  EmulatedAdapter adapter(testbed, {});
  UpdateState state;
  FakeWindow window;
  state.device.Publish(OpenAdapter());
  UpdateCommand command(state, window, BuiltInImages());
  command.OnUpdateFirmware();

  EXPECT_EQ(window.shown, std::vector<Shown>{kSuccess});
  const FirmwareImage& image = BuiltInImages()[0];
  const auto expected = rig::ExpectedSignedUpdateTrace(image, sim::DefaultIdentity());
  const auto received = adapter.Adapter().Received();
  ASSERT_EQ(received.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(received[i], expected[i]) << "report " << i + 1;
  EXPECT_EQ(adapter.Adapter().Flash(), rig::ExpectedFlash(image, sim::DefaultIdentity()));
}

TEST_F(HidrawBackendTest, AReadFromAnAdapterThatNeverAnswersFailsAfterTheWaitLimit) {
  EmulatedAdapter adapter(testbed, WithFaults(NeverAnswering()));
  auto device = OpenAdapter();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(device->WriteReport(Report{0, protocol::kLeadByte, protocol::kQueryDevice}));
  Report answer;
  EXPECT_FALSE(device->ReadReport(answer));
  EXPECT_EQ(device->DescribeLastFailure(), "poll /dev/hidraw0: no answer within 3000 ms");
}

struct ReportLengthCase {
  const char* name;
  sim::ReportLengths lengths;
  bool queryWritten;  // the write of the query reports success
  std::string failure;
};

// A device whose report descriptor declares other lengths than the
// protocol's: a part of a report is never taken as a whole one.
const ReportLengthCase kReportLengthCases[] = {
    {"input_of_12",
     {.input = 12},
     true,
     "read /dev/hidraw0: 12 bytes moved, not 64 (one whole report)"},
    {"input_of_63",
     {.input = 63},
     true,
     "read /dev/hidraw0: 63 bytes moved, not 64 (one whole report)"},
    {"input_of_100",
     {.input = 100},
     true,
     "read /dev/hidraw0: more than 64 bytes moved, not 64 (one whole report)"},
    {"output_of_12",
     {.output = 12},
     false,
     "write /dev/hidraw0: 13 bytes moved, not 65 (one whole report)"},
};

class ReportLengthTest : public HidrawBackendTest,
                         public testing::WithParamInterface<ReportLengthCase> {};

TEST_P(ReportLengthTest, ATransferOfOtherThanOneWholeReportFailsAndSaysHowManyBytesMoved) {
  const ReportLengthCase& lengths = GetParam();
  AdapterOptions options;
  options.reportLengths = lengths.lengths;
  EmulatedAdapter adapter(testbed, options);
  auto device = OpenAdapter();
  ASSERT_NE(device, nullptr);

  const Report query{0, protocol::kLeadByte, protocol::kQueryDevice};
  ASSERT_EQ(device->WriteReport(query), lengths.queryWritten) << device->DescribeLastFailure();
  if (lengths.queryWritten) {
    Report before;
    before.fill(0xEE);
    Report answer = before;
    EXPECT_FALSE(device->ReadReport(answer));
    // Nothing of the part that came is passed on as an answer.
    EXPECT_EQ(answer, before);
  }
  EXPECT_EQ(device->DescribeLastFailure(), lengths.failure);
}

INSTANTIATE_TEST_SUITE_P(Linux, ReportLengthTest, testing::ValuesIn(kReportLengthCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HidrawBackendTest, AnAdapterThatGoesAwayFailsTheNextCallAndLeavesTheList) {
  EmulatedAdapter adapter(testbed, WithFaults(VanishingAt(2)));
  auto device = OpenAdapter();
  ASSERT_NE(device, nullptr);
  const Report reset{0, protocol::kLeadByte, protocol::kReset};
  ASSERT_TRUE(device->WriteReport(reset));
  EXPECT_FALSE(device->WriteReport(reset));  // pulled out as it arrived
  EXPECT_EQ(device->DescribeLastFailure(), "write /dev/hidraw0: No such device");
  adapter.Step();
  Report answer;
  EXPECT_FALSE(device->WriteReport(reset));
  EXPECT_FALSE(device->ReadReport(answer));
  EXPECT_EQ(device->DescribeLastFailure(), "read /dev/hidraw0: No such device");
  EXPECT_EQ(hid.OpenInterface(0), nullptr);
}

TEST_F(HidrawBackendTest, DiscardingDropsAnswersQueuedForAnotherHandlesQuery) {
  EmulatedAdapter adapter(testbed, {});
  auto asking = OpenAdapter();
  auto other = OpenAdapter();
  ASSERT_NE(asking, nullptr);
  ASSERT_NE(other, nullptr);
  Report answer;
  // Like the kernel's hidraw, every open handle gets a copy of the answer.
  ASSERT_TRUE(asking->WriteReport(Report{0, protocol::kLeadByte, protocol::kQueryDevice}));
  ASSERT_TRUE(asking->ReadReport(answer));

  other->DiscardQueuedInput();
  ASSERT_TRUE(other->WriteReport(Report{0, protocol::kLeadByte, protocol::kQueryChecksum}));
  ASSERT_TRUE(other->ReadReport(answer));
  // The byte sum of an erased flash, big-endian: the checksum's answer, not
  // the identity's.
  const std::uint32_t checksum = adapter.Adapter().Checksum();
  EXPECT_EQ(answer[1], checksum >> 24);
  EXPECT_EQ(answer[2], (checksum >> 16) & 0xFF);
  EXPECT_EQ(answer[3], (checksum >> 8) & 0xFF);
  EXPECT_EQ(answer[4], checksum & 0xFF);
}

TEST_F(HidrawBackendTest, AReadThatFindsNothingWherePollSaidReadyStillEndsAtTheLimit) {
  EmulatedAdapter adapter(testbed, {});
  auto asking = OpenAdapter();
  auto other = OpenAdapter();
  Report answer;
  ASSERT_TRUE(asking->WriteReport(Report{0, protocol::kLeadByte, protocol::kQueryDevice}));
  ASSERT_TRUE(asking->ReadReport(answer));
  // The other handle's copy of the answer keeps the node's poll ready (the
  // emulated node has one poll for all its handles); this handle has
  // nothing more to read.
  EXPECT_FALSE(asking->ReadReport(answer));
  EXPECT_EQ(asking->DescribeLastFailure(), "poll /dev/hidraw0: no answer within 3000 ms");
}

struct PollIntervalCase {
  const char* name;
  std::string shown;               // what sysfs says of ep_81's interval; empty: no entries
  std::chrono::microseconds poll;  // zero: the handle cannot tell
  bool shorterThanDefault;
};

const PollIntervalCase kPollIntervalCases[] = {
    {"every_frame", "1ms", 1ms, true},
    {"every_tenth_frame", "10ms", 10ms, false},
    {"every_high_speed_microframe", "125us", 125us, true},
    {"slowly", "32ms", 32ms, false},
    {"no_endpoint_entries", "", 0us, false},
    {"unreadable", "often", 0us, false},
};

class PollIntervalTest : public HidrawBackendTest,
                         public testing::WithParamInterface<PollIntervalCase> {};

TEST_P(PollIntervalTest, AQueryWaitsForQuietInputLongerThanItsDeviceIsPolled) {
  const PollIntervalCase& interval = GetParam();
  AdapterOptions options;
  options.inputPollInterval = interval.shown;
  EmulatedAdapter adapter(testbed, options);
  auto device = OpenAdapter();
  ASSERT_NE(device, nullptr);

  const std::chrono::milliseconds settle = device->InputSettleTime();
  if (interval.poll == 0us) {
    EXPECT_EQ(settle, kInputSettleTime);
  } else {
    // A report put in the endpoint just after a poll leaves a whole
    // interval later, and then crosses the stack.
    EXPECT_GT(settle, interval.poll + 1ms);
    EXPECT_EQ(settle < kInputSettleTime, interval.shorterThanDefault) << settle.count() << " ms";
  }
  // The query waits that long on the node, with no input coming.
  const auto began = std::chrono::steady_clock::now();
  DropInputUntilQuiet(*device);
  EXPECT_GE(std::chrono::steady_clock::now() - began, settle);
}

INSTANTIATE_TEST_SUITE_P(Linux, PollIntervalTest, testing::ValuesIn(kPollIntervalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HidrawBackendTest, ClosingTheDeviceClosesItsNode) {
  EmulatedAdapter adapter(testbed, {});
  {
    auto device = OpenAdapter();
    ASSERT_TRUE(adapter.StepUntil([&] { return adapter.OpenDescriptors() == 1; }, 5s));
  }
  EXPECT_TRUE(adapter.StepUntil([&] { return adapter.OpenDescriptors() == 0; }, 5s));
}

}  // namespace
}  // namespace quillon::test
