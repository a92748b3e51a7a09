/*
 * Makes a unique folder with mkdtemp and moves the process into it; the destructor steps back to
 * the parent and removes the folder, ignoring errors. Empty, Write and MakeFolder set up each run,
 * and Content snapshots every entry for comparing before and after.
 */
#include "fuzz/image_tool/scratch_folder.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace quillon::fuzz {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "quillon-image-fuzz.XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, hence the writable buffer.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder");
  path_ = pattern;
  fs::current_path(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The process leaves the folder before it is removed.
  fs::current_path(path_.parent_path(), ignored);
  fs::remove_all(path_, ignored);
}

void ScratchFolder::Empty() const {
  for (const auto& entry : fs::directory_iterator(path_)) fs::remove_all(entry.path());
}

void ScratchFolder::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // A short or failed write throws.
  if (!file) throw std::runtime_error("cannot write " + name);
}

void ScratchFolder::MakeFolder(const std::string& name) const {
  fs::create_directory(path_ / name);
}

FolderContent ScratchFolder::Content() const {
  FolderContent content;
  for (const auto& entry : fs::directory_iterator(path_)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory()) {
      // A folder counts only by presence; its contents are not read.
      content[name] = {'<', 'f', 'o', 'l', 'd', 'e', 'r', '>'};
      continue;
    }
    std::vector<std::uint8_t>& bytes = content[name];
    bytes.resize(entry.file_size());
    std::ifstream file(entry.path(), std::ios::binary);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return content;
}

}  // namespace quillon::fuzz
