/*
 * Fills and interprets the image buffer: RecogniseImage must follow LoadImage, since it
 * unscrambles in place and sets plainImage, which FlashContent reads to choose offset 0 or 32.
 */
#include "engine/image_buffer.h"

namespace quillon {

void LoadImage(UpdateState& state, const FirmwareImage& entry) { state.image = entry; }

void RecogniseImage(UpdateState& state) {
  if (HasSignature(state.image)) {
    state.plainImage = 0;
    Scramble(state.image);
    state.expectedChecksum = StoredChecksum(state.image);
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
