// The reports of one signed update, byte for byte, as the adapter got them.

#include <gtest/gtest.h>

#include "tests/engine/engine_fixture.h"

namespace quillon::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Report bytes first to last.
Bytes Slice(const Report& report, std::size_t first, std::size_t last) {
  // Inclusive at both ends, so Slice(r, 3, 5) yields the three bytes r[3], r[4] and r[5].
  return Bytes(report.begin() + first, report.begin() + last + 1);
}
// count elements from first.
template <typename Container>
Bytes Piece(const Container& c, std::size_t first, std::size_t count) {
  return Bytes(c.begin() + first, c.begin() + first + count);
}

class ReportTraceTest : public EngineTest {
 protected:
  void SetUp() override {
    DeviceIdentity identity = sim::DefaultIdentity();
    // Bytes 12 to 14 of the identity are the kept bytes that the third write carries and that the
    // adapter's flash ends with at 0x7FFC to 0x7FFE, so distinct values make them traceable
    // through the run.
    identity.bytes[12] = 0xA1;
    identity.bytes[13] = 0xB2;
    identity.bytes[14] = 0xC3;
    Start({DemoSignedImage()}, identity);
    command->OnUpdateFirmware();
    ASSERT_EQ(window.shown, std::vector<Shown>{kSuccess});
    reports = adapter->Received();
    // 593 = 1 query-device + 1 begin-programming + 3 trailer writes + 585 body writes + 2 checksum
    // queries + 1 reset.
    ASSERT_EQ(reports.size(), 593u);
  }

  const Report& Begin() const { return reports[1]; }
  // Write reports: the three trailer writes, then the 585 body writes.
  const Report& Write(std::size_t n) const { return reports[2 + n]; }
  // Unpacked by hand rather than by byte_order.h, which is under test.
  static std::uint16_t Address(const Report& r) {
    // Big-endian in bytes 3 and 4: 0x7F and 0xC0 give 0x7FC0.
    return static_cast<std::uint16_t>(r[3] << 8 | r[4]);
  }

  const std::array<std::uint8_t, kFlashSize> flash = DemoFlash();
  std::vector<Report> reports;
};

TEST_F(ReportTraceTest, CommandsComeInOrder) {
  Bytes commands;
  for (const Report& r : reports) commands.push_back(r[2]);
  Bytes expected(593, 0x02);
  expected[0] = 0x03;
  expected[1] = 0x00;
  // Positions 590 and 591 are the two checksum queries and 592 the reset; every report between
  // begin-programming and them is a write.
  expected[590] = expected[591] = 0x04;
  expected[592] = 0x05;
  EXPECT_EQ(commands, expected);
  for (const Report& r : reports) {
    EXPECT_EQ(r[0], 0x00);
    EXPECT_EQ(r[1], 0xCB);
  }
}

TEST_F(ReportTraceTest, WritesGoToTheTrailerThenTheBodyWithTheirCounts) {
  std::vector<std::pair<std::uint16_t, int>> writes;
  for (std::size_t n = 0; n < 588; ++n) writes.emplace_back(Address(Write(n)), Write(n)[5]);
  std::vector<std::pair<std::uint16_t, int>> expected{{0x7FFF, 1}, {0x7FF0, 12}, {0x7FFC, 3}};
  // 0x7FC0 is 584 times 56, so the loop yields 584 full writes, and the 48-byte write after them
  // ends at 0x7FF0, where the trailer begins: 585 body writes in all.
  for (std::uint16_t a = 0; a < 0x7FC0; a += 56) expected.emplace_back(a, 56);
  expected.emplace_back(0x7FC0, 48);
  EXPECT_EQ(writes, expected);
  EXPECT_EQ(Slice(Write(587), 3, 5), (Bytes{0x7F, 0xC0, 0x30}));
}

TEST_F(ReportTraceTest, EveryWriteCarriesBytes0To1And6To8OfBeginProgramming) {
  for (std::size_t n = 0; n < 588; ++n) {
    EXPECT_EQ(Slice(Write(n), 0, 1), Slice(Begin(), 0, 1)) << n;
    EXPECT_EQ(Slice(Write(n), 6, 8), Slice(Begin(), 6, 8)) << n;
  }
  EXPECT_EQ(Begin()[6], protocol::kUnlockValue[3]);
}

TEST_F(ReportTraceTest, TrailerWritesCarryTheirBytesAndKeepWhatCameBefore) {
  const Report& last = Write(0);
  EXPECT_EQ(last[9], flash[0x7FFF]);
  // Only byte 9 changes; the rest of the report is still the begin-programming report's, as a
  // write overwrites no more than its count.
  EXPECT_EQ(Slice(last, 10, 64), Slice(Begin(), 10, 64));

  const Report& trailer = Write(1);
  EXPECT_EQ(Slice(trailer, 9, 20), Piece(flash, 0x7FF0, 12));
  EXPECT_EQ(Slice(trailer, 21, 64), Slice(Begin(), 21, 64));

  const Report& kept = Write(2);
  EXPECT_EQ(Slice(kept, 9, 11), (Bytes{0xA1, 0xB2, 0xC3}));
  // The trailer write put 0x7FF0 to 0x7FFB in bytes 9 to 20; the kept bytes overwrite bytes 9 to
  // 11, which leaves 0x7FF3 onward in bytes 12 to 20.
  EXPECT_EQ(Slice(kept, 12, 20), Piece(flash, 0x7FF3, 9));
  EXPECT_EQ(Slice(kept, 21, 64), Slice(Begin(), 21, 64));
}

TEST_F(ReportTraceTest, BodyWritesCarryFiftySixFlashBytesEach) {
  for (std::size_t n = 3; n < 588; ++n)
    ASSERT_EQ(Slice(Write(n), 9, 64), Piece(flash, Address(Write(n)), 56)) << n;
  // The last one carries 0x7FF0-0x7FF7 beyond its count.
  EXPECT_EQ(Slice(Write(587), 57, 64), Piece(flash, 0x7FF0, 8));
}

TEST_F(ReportTraceTest, FillerRunsOnFromStateOneAcrossTheCommands) {
  // Query-device draws 62 filler bytes, begin-programming 64, and each checksum query and the
  // reset 62; writes draw none, so the first checksum query starts at 62 + 64 = 126.
  const Bytes filler = ReferenceFiller(62 + 64 + 3 * 62);
  EXPECT_EQ(Slice(reports[0], 3, 7), (Bytes{0x29, 0x23, 0xBE, 0x84, 0xE1}));
  EXPECT_EQ(Slice(reports[0], 3, 64), Piece(filler, 0, 62));
  EXPECT_EQ(Slice(Begin(), 7, 64), Piece(filler, 62 + 6, 58));
  EXPECT_EQ(Slice(reports[590], 3, 64), Piece(filler, 126, 62));
  EXPECT_EQ(Slice(reports[591], 3, 64), Piece(filler, 188, 62));
  EXPECT_EQ(Slice(reports[592], 3, 64), Piece(filler, 250, 62));
}

TEST_F(ReportTraceTest, TheAdapterHoldsTheImageWithItsKeptBytes) {
  auto expected = flash;
  expected[0x7FFC] = 0xA1;
  expected[0x7FFD] = 0xB2;
  expected[0x7FFE] = 0xC3;
  EXPECT_EQ(adapter->Flash(), expected);
  EXPECT_EQ(adapter->Checksum(), state.expectedChecksum);
  // The expected checksum is the signed image's own plus the three kept bytes, here 0xA1 + 0xB2 +
  // 0xC3 = 0x216.
  EXPECT_EQ(state.expectedChecksum, SignedImageChecksum(flash) + 0xA1 + 0xB2 + 0xC3);
}

}  // namespace
}  // namespace quillon::test
