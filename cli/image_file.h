#pragma once
// An image file the user chose: read and checked as far as it can be
// without the adapter. A signed image must carry the checksum of its flash
// content and be for the product of the images built into the program; a
// plain image has nothing to check but its size. An Intel HEX file (named
// *.hex or *.ihx) is the plain image of its records, as quillon-image plain
// makes it; a file that reads as Intel HEX under another name is refused,
// never taken for a raw image.

#include <memory>
#include <optional>
#include <string>

#include "cli/exit_status.h"
#include "engine/firmware_image.h"
#include "tools/intel_hex.h"

namespace quillon::cli {

struct ImageFile {
  // Null when the file is not to be used; then `status` and `error` (one
  // line, naming the file) say why.
  std::unique_ptr<FirmwareImage> image;
  ExitStatus status = ExitStatus::kSuccess;
  const char* outcome = "";  // for --json
  std::string error;
  // An Intel HEX file's start address: read, and not used, as a flash image
  // has no entry point.
  std::optional<image_tools::StartAddress> ignoredStartAddress;
};

ImageFile LoadImageFile(const std::string& path, ImageTable builtIn);

}  // namespace quillon::cli
