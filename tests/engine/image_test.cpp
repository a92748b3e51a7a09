// The image format, packing, loading and recognising.

#include <gtest/gtest.h>

#include "engine/image_buffer.h"
#include "tests/engine/engine_fixture.h"

namespace quillon::test {
namespace {

// Scrambling a copy of the stored image uncovers the header layout. The image version is at 5, the
// match byte at 16 and the base version at 17. The product code starts at 18, the match block at
// 20 and the flash at 32.
TEST(ImageFormatTest, APackedImageIsStoredScrambledWithTheSignatureInFront) {
  const FirmwareImage stored = DemoSignedImage();
  EXPECT_TRUE(HasSignature(stored));
  FirmwareImage image = stored;
  Scramble(image);
  const auto flash = DemoFlash();
  const SignedImageHeader header = DemoHeader();
  EXPECT_EQ(image[5], header.imageVersion);
  EXPECT_EQ(image[16], header.matchByte);
  EXPECT_EQ(image[17], header.baseVersion);
  EXPECT_TRUE(std::equal(header.productCode.begin(), header.productCode.end(), image.begin() + 18));
  EXPECT_TRUE(std::equal(header.matchBlock.begin(), header.matchBlock.end(), image.begin() + 20));
  EXPECT_TRUE(std::equal(flash.begin(), flash.end(), image.begin() + 32));
  // Stored bytes are the unscrambled ones XORed with the one constant.
  for (std::size_t i = 0; i < kImageSize; ++i)
    ASSERT_EQ(stored[i], image[i] ^ protocol::kScrambleConstant) << i;
}

// The kept bytes 0x7FFC to 0x7FFE are left out of the sum, so flipping them keeps the checksum,
// while a change of one at 0x7FFF moves it by one. ByteSum does not wrap at 256: 0xFF + 0xFF +
// 0x02 = 0x200.
TEST(ImageFormatTest, TheImageChecksumLeavesOutTheKeptBytes) {
  auto flash = DemoFlash();
  const std::uint32_t checksum = SignedImageChecksum(flash);
  flash[0x7FFC] ^= 0xFF;
  flash[0x7FFD] ^= 0x0F;
  flash[0x7FFE] ^= 0x01;
  EXPECT_EQ(SignedImageChecksum(flash), checksum);
  flash[0x7FFF] += 1;
  EXPECT_EQ(SignedImageChecksum(flash), checksum + 1);
  EXPECT_EQ(ByteSum(std::array<std::uint8_t, 3>{0xFF, 0xFF, 0x02}), 0x200u);
}

TEST(ImageBufferTest, ASignedImageIsUnscrambledOnceEachTimeItIsLoaded) {
  UpdateState state;
  const FirmwareImage stored = DemoSignedImage();
  for (int load = 0; load < 2; ++load) {
    LoadImage(state, stored);
    EXPECT_EQ(state.image, stored);
    RecogniseImage(state);
    EXPECT_EQ(state.plainImage, 0);
    EXPECT_EQ(state.expectedChecksum, SignedImageChecksum(DemoFlash()));
    EXPECT_EQ(state.image[17], DemoHeader().baseVersion);
  }
}

TEST(ImageBufferTest, TheSignedImagesChecksumIsLittleEndianAtOffset12) {
  FirmwareImage image = DemoSignedImage();
  const std::array<std::uint8_t, 4> bytes{0x78, 0x56, 0x34, 0x12};
  // Each byte is stored XORed, so unscrambling yields 78 56 34 12 at offsets 12 to 15. Read low
  // byte first, that is 0x12345678.
  for (std::size_t i = 0; i < 4; ++i) image[12 + i] = bytes[i] ^ protocol::kScrambleConstant;
  UpdateState state;
  LoadImage(state, image);
  RecogniseImage(state);
  EXPECT_EQ(state.expectedChecksum, 0x12345678u);
}

TEST(ImageBufferTest, FlashOfASignedImageStartsAtOffset32) {
  UpdateState state;
  FirmwareImage image = DemoSignedImage();
  // 32799 is 32 + 0x7FFF, the last flash byte, and 0x8010 is 32 + 0x7FF0, so each flash index is
  // its image offset minus 32.
  image[32799] = 0xAB ^ protocol::kScrambleConstant;
  for (std::size_t i = 0; i < 12; ++i)
    image[0x8010 + i] = static_cast<std::uint8_t>(0xC0 + i) ^ protocol::kScrambleConstant;
  LoadImage(state, image);
  RecogniseImage(state);
  const auto flash = FlashContent(state);
  EXPECT_EQ(flash[0x7FFF], 0xAB);
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(flash[0x7FF0 + i], 0xC0 + i);
  // Image offset 32 is untouched, so the first flash byte still equals the demo flash.
  EXPECT_EQ(flash[0], DemoFlash()[0]);
}

// A plain image has no signature, so RecogniseImage leaves state.image as stored and sets
// plainImage to 1. Its checksum is the sum of every flash byte, kept bytes included.
TEST(ImageBufferTest, APlainImageIsLeftAsStoredAndItsChecksumIsItsFlashByteSum) {
  UpdateState state;
  const FirmwareImage plain = DemoPlainImage();
  ASSERT_FALSE(HasSignature(plain));
  LoadImage(state, plain);
  RecogniseImage(state);
  EXPECT_EQ(state.plainImage, 1);
  EXPECT_EQ(state.image, plain);
  const auto flash = DemoFlash();
  EXPECT_EQ(state.expectedChecksum, ByteSum(flash));
  EXPECT_TRUE(std::equal(flash.begin(), flash.end(), FlashContent(state).begin()));
}

// The next signed image resets plainImage and expectedChecksum, so neither is carried over from
// the plain one.
TEST(ImageBufferTest, AfterAPlainImageASignedOneIsRecognisedAgain) {
  UpdateState state;
  LoadImage(state, DemoPlainImage());
  RecogniseImage(state);
  LoadImage(state, DemoSignedImage());
  RecogniseImage(state);
  EXPECT_EQ(state.plainImage, 0);
  EXPECT_EQ(state.expectedChecksum, SignedImageChecksum(DemoFlash()));
}

}  // namespace
}  // namespace quillon::test
