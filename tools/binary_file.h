#pragma once
// Whole-file reads and writes of images and flash files.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillon::image_tools {

// The file's bytes; a ToolError naming the file when it cannot be read or
// does not hold exactly `size` bytes, or when its first `lookAt` bytes (at
// least `size`) fail `refuse`, which throws a ToolError of its own.
std::vector<std::uint8_t> ReadFileOfSize(const std::string& path, std::size_t size,
                                         std::size_t lookAt,
                                         void (*refuse)(const std::string& path,
                                                        std::span<const std::uint8_t> bytes));

// A whole text file; a ToolError naming the file when it cannot be read or
// is longer than `limit` bytes.
std::string ReadTextFile(const std::string& path, std::size_t limit);

// Writes a temporary file beside `path` and renames it over `path`, so a
// failure never leaves a half-written file under that name.
void WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace quillon::image_tools
