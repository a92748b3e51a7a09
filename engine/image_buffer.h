#pragma once
// The image buffer of UpdateState: loading a table entry into it,
// recognising (and unscrambling) a signed image, and the flash content it
// holds.

#include <cstdint>
#include <span>

#include "engine/firmware_image.h"
#include "engine/update_state.h"

namespace quillon {

// Copies the entry into the buffer (an entry covers all of it, so no byte
// of an earlier image is left). The entry is never changed.
void LoadImage(UpdateState& state, const FirmwareImage& entry);

// A signed image: plain-image flag := 0, the buffer is unscrambled once, and
// its image checksum becomes the expected checksum. A plain image:
// plain-image flag := 1, and the expected checksum is the byte sum of its
// whole flash content, which is what the adapter reports after programming.
void RecogniseImage(UpdateState& state);

// The flash content in the buffer: the byte for flash address A is element A
// (buffer byte A + 32 for a signed image, A for a plain one).
std::span<const std::uint8_t, kFlashSize> FlashContent(const UpdateState& state);

}  // namespace quillon
