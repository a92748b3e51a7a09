#pragma once
// The folder the image tool runs in under the fuzzer: emptied before each
// input, and read back whole afterwards to see what the run left there.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quillon::fuzz {

// Every entry by name: a file's bytes, or "<folder>" for a folder.
using FolderContent = std::map<std::string, std::vector<std::uint8_t>>;

class ScratchFolder {
 public:
  // A fresh folder under the system's temporary folder, made the current
  // folder so the tool's relative paths land in it; removed at exit.
  ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  void Empty() const;
  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
  void MakeFolder(const std::string& name) const;
  FolderContent Content() const;

 private:
  std::filesystem::path path_;
};

}  // namespace quillon::fuzz
