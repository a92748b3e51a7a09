// The image built into the tool updates an adapter of the default identity.

#include <gtest/gtest.h>

#include "engine/image_buffer.h"
#include "tests/engine/engine_fixture.h"

namespace quillon::test {
namespace {

// Runs the whole update against a simulated adapter of the default identity. The adapter's flash
// must then equal the chosen plain image with the identity's kept bytes laid over it at
// kKeptBytesStart. The adapter's checksum must match the one the update expected.
TEST(BuiltInImageTest, UpdatesADefaultAdapter) {
  const ImageTable images = BuiltInImages();
  ASSERT_EQ(images.size(), 1u);
  UpdateState state;
  FakeWindow window;
  auto adapter = std::make_shared<sim::SimAdapter>(sim::DefaultIdentity());
  state.device.Publish(sim::OpenSimHandle(adapter, kTestWaitLimit));
  UpdateCommand command(state, window, images);

  command.OnUpdateFirmware();

  EXPECT_EQ(window.shown, std::vector<Shown>{kSuccess});
  ASSERT_EQ(state.plainImage, 0);
  EXPECT_EQ(state.image[image_offset::kImageVersion], 0x01);
  const auto image = FlashContent(state);
  std::vector<std::uint8_t> expected(image.begin(), image.end());
  const DeviceIdentity identity = sim::DefaultIdentity();
  const auto kept = identity.KeptBytes();
  // The adapter keeps these bytes of its own instead of taking the image's bytes there.
  std::copy(kept.begin(), kept.end(), expected.begin() + kKeptBytesStart);
  const auto flash = adapter->Flash();
  EXPECT_EQ(std::vector<std::uint8_t>(flash.begin(), flash.end()), expected);
  EXPECT_EQ(adapter->Checksum(), state.expectedChecksum);
}

}  // namespace
}  // namespace quillon::test
