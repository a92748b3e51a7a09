// The demo image built into the tool: the committed file is what the
// repository's command makes, and the generated table holds exactly it.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "engine/adapter_protocol.h"
#include "engine/firmware_image.h"
#include "tests/tools/program_run.h"

namespace quillon::test {
namespace {

using Bytes = std::vector<unsigned char>;

TEST(DemoImageTest, RegeneratingItGivesTheCommittedFile) {
  const ScratchDirectory dir;
  const ProgramRun run =
      RunProgram({"bash", QUILLON_MAKE_DEMO_IMAGE, "--tool", QUILLON_IMAGE_TOOL, dir / "demo.img"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;

  const Bytes made = ReadBytes(dir / "demo.img");
  const Bytes committed = ReadBytes(QUILLON_DEMO_IMAGE);
  ASSERT_EQ(made.size(), committed.size());
  const auto difference = std::mismatch(made.begin(), made.end(), committed.begin());
  EXPECT_TRUE(difference.first == made.end())
      << "first difference at offset " << (difference.first - made.begin());
}

TEST(DemoImageTest, BuiltInTableHoldsTheCommittedImage) {
  const ImageTable table = BuiltInImages();
  ASSERT_EQ(table.size(), 1u);
  const FirmwareImage& entry = table[0];
  const Bytes committed = ReadBytes(QUILLON_DEMO_IMAGE);
  EXPECT_EQ(Bytes(entry.begin(), entry.end()), committed);
}

// What the engine finds in the built-in image against a default simulated
// adapter: a signed image one version newer, for exactly that identity.
TEST(DemoImageTest, BuiltInImageIsSignedForTheDefaultAdapter) {
  const FirmwareImage& entry = BuiltInImages()[0];
  EXPECT_EQ(Bytes(entry.begin(), entry.begin() + 4),
            Bytes(kImageSignature.begin(), kImageSignature.end()));

  Bytes image(entry.begin(), entry.end());
  for (unsigned char& byte : image) byte ^= protocol::kScrambleConstant;
  EXPECT_EQ(image[5], 0x01) << "image version";
  EXPECT_EQ(image[17], 0x00) << "base version";
  EXPECT_EQ(image[16], 0x5A) << "match byte";
  EXPECT_EQ(Bytes(image.begin() + 18, image.begin() + 20), (Bytes{0x44, 0x10}));
  EXPECT_EQ(std::string(image.begin() + 20, image.begin() + 28), "QUILLON1");

  const std::uint32_t stored =
      image[12] | image[13] << 8 | image[14] << 16 | std::uint32_t{image[15]} << 24;
  const auto flash = image.begin() + kSignedHeaderSize;
  const std::uint32_t flashSum =
      std::accumulate(flash, image.end(), std::uint32_t{0}) -
      std::accumulate(flash + kKeptBytesStart, flash + kKeptBytesStart + 3, std::uint32_t{0});
  EXPECT_EQ(stored, flashSum);
  // Programming must change the erased flash, not leave it as it was.
  EXPECT_LT(std::count(flash, image.end(), 0xFF), 256);
}

}  // namespace
}  // namespace quillon::test
