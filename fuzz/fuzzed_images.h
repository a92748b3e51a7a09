#pragma once
// The image table of one fuzz input. Each image starts with a kind byte:
//   bit 0     plain image (else signed)
//   signed:   bits 1-6 say which header fields the input gives, in this
//             order: image version, base version, match byte, product code
//             (2 bytes), match block (8 bytes), stored checksum (4 bytes,
//             little-endian). A field not given is the one that makes the
//             image an update for the adapter: its identity's fields, image
//             version one above its version, the true checksum.
//   plain:    bit 1: the input gives stored bytes 0-3 (they may even be the
//             signature, which makes the image signed)
//   bit 7     the input gives the flash pattern (2 bytes: step, offset);
//             flash byte A is offset + step * A + (A >> 8), modulo 256
// The images are put together here, not with the engine's own helpers.

#include <vector>

#include "engine/firmware_image.h"
#include "engine/update_state.h"
#include "fuzz/fuzz_input.h"

namespace quillon::fuzz {

FirmwareImage ReadFuzzedImage(FuzzInput& input, const DeviceIdentity& adapterIdentity);

}  // namespace quillon::fuzz
