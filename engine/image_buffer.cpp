#include "image_buffer.h"

namespace quillon {

void LoadImage(UpdateState& state, const FirmwareImage& entry) {
  state.image = entry;
}

void RecogniseImage(UpdateState& state) {
  if (HasSignature(state.image)) {
    state.plainImage = 0;
    Scramble(state.image);
    const auto* checksum = state.image.data() + image_offset::kChecksum;
    state.expectedChecksum = std::uint32_t{checksum[0]} | std::uint32_t{checksum[1]} << 8 |
                             std::uint32_t{checksum[2]} << 16 | std::uint32_t{checksum[3]} << 24;
  } else {
    state.plainImage = 1;
    state.expectedChecksum = ByteSum(FlashContent(state));
  }
}

std::span<const std::uint8_t, kFlashSize> FlashContent(const UpdateState& state) {
  const std::size_t offset = state.plainImage ? 0 : kSignedHeaderSize;
  return std::span(state.image).subspan(offset).first<kFlashSize>();
}

}  // namespace quillon
