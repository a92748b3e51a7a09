/*
 * Makes a uniquely named folder under the system temp directory, builds paths inside it, and
 * writes or reads whole binary files there. It deletes the folder and everything in it on
 * destruction. Copying is deleted so that only one object ever removes the folder.
 */
#pragma once
// A fresh folder for the files a test hands to quillon-cli, removed with
// all it holds at the end of the test.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quillon::test {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string name =
        (std::filesystem::temp_directory_path() / "quillon-cli-test.XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's own writable buffer;
    // on failure, errno is turned into a filesystem_error.
    if (!::mkdtemp(name.data()))
      throw std::filesystem::filesystem_error("mkdtemp",
                                              std::error_code(errno, std::generic_category()));
    path_ = name;
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ignored;
    // Errors are ignored so that the destructor never throws.
    std::filesystem::remove_all(path_, ignored);
  }

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  // Bytes needs contiguous data() and size(); the full path is returned so the caller can pass it
  // on.
  template <typename Bytes>
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::string path = *this / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string Read(const std::string& name) const {
    std::ifstream file(*this / name, std::ios::binary);
    // A missing file reads as an empty string.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path path_;
};

}  // namespace quillon::test
