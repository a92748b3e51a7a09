# Turns a firmware image file into C++ source that defines an image table,
# returned by the function FUNCTION (BuiltInImages for the program's own).
# Runs as a script (cmake -P) so that every build, the Windows cross builds
# included, needs no tool of its own:
#   cmake -DIMAGE=<image file> -DIMAGE_SIZE=<bytes> -DFUNCTION=<name> -DOUTPUT=<.cpp>
#         -P EmbedImage.cmake
foreach(variable IMAGE IMAGE_SIZE FUNCTION OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "EmbedImage.cmake: ${variable} is not set")
  endif()
endforeach()
if(NOT EXISTS "${IMAGE}")
  message(FATAL_ERROR "firmware image ${IMAGE}: file not found")
endif()
file(SIZE "${IMAGE}" size)
if(NOT size EQUAL IMAGE_SIZE)
  message(FATAL_ERROR "firmware image ${IMAGE}: expected ${IMAGE_SIZE} bytes, got ${size}")
endif()

file(READ "${IMAGE}" hex HEX)
# 16 bytes a line, each as 0xNN.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 line)
string(REGEX REPLACE "(${line})" "    \\1\n" bytes "${bytes}")
get_filename_component(image_name "${IMAGE}" NAME)

file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${image_name}; edit that file, not this one.
#include \"engine/firmware_image.h\"

namespace quillon {
namespace {

static_assert(${IMAGE_SIZE} == kImageSize, \"the embedded image file has the wrong size\");

constexpr FirmwareImage kImages[] = {{{
${bytes}}}};

}  // namespace

ImageTable ${FUNCTION}() { return kImages; }

}  // namespace quillon
")
# Renamed into place: a failed run leaves no half-written source behind.
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
