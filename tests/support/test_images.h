#pragma once
// Images made for the simulated adapter's default identity: a signed one it
// takes as an update and a plain one, both over the same flash content.

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/firmware_image.h"
#include "sim/model/sim_adapter.h"

namespace quillon::test {

// Flash content with no two neighbouring pieces alike.
inline std::array<std::uint8_t, kFlashSize> DemoFlash() {
  std::array<std::uint8_t, kFlashSize> flash;
  for (std::size_t a = 0; a < flash.size(); ++a)
    flash[a] = static_cast<std::uint8_t>(a * 7 + (a >> 8) * 13 + 1);
  return flash;
}

// A header that the adapter of sim::DefaultIdentity() takes as an update:
// one version up from the adapter's.
inline SignedImageHeader DemoHeader() {
  const DeviceIdentity id = sim::DefaultIdentity();
  SignedImageHeader header;
  header.imageVersion = static_cast<std::uint8_t>(id.Version() + 1);
  header.baseVersion = id.Version();
  header.matchByte = id.MatchByte();
  std::ranges::copy(id.ProductCode(), header.productCode.begin());
  std::ranges::copy(id.MatchBlock(), header.matchBlock.begin());
  return header;
}

inline FirmwareImage DemoSignedImage(const SignedImageHeader& header = DemoHeader()) {
  return PackSignedImage(DemoFlash(), header);
}

// A plain image is its flash content; its first bytes are not the signature.
inline FirmwareImage DemoPlainImage() {
  FirmwareImage image;
  image.fill(0xEE);
  std::ranges::copy(DemoFlash(), image.begin());
  return image;
}

}  // namespace quillon::test
