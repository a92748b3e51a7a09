#pragma once
// An image file the user chose: read and checked as far as it can be
// without the adapter. A signed image must carry the checksum of its flash
// content and be for the product of the images built into the program; a
// plain image has nothing to check but its size.

#include <memory>
#include <string>

#include "cli/run_outcome.h"
#include "engine/firmware_image.h"

namespace quillon::cli {

struct ImageFile {
  // Null when the file is not to be used; then `outcome` and `error` (one
  // line, naming the file) say why.
  std::unique_ptr<FirmwareImage> image;
  RunOutcome outcome = RunOutcome::kSuccess;
  std::string error;
};

ImageFile LoadImageFile(const std::string& path, ImageTable builtIn);

}  // namespace quillon::cli
