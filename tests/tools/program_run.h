#pragma once
// Runs a program as a user would from a shell, and a scratch directory to
// run it in.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace quillon::test {

struct ProgramRun {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

ProgramRun RunProgram(const std::vector<std::string>& argv);

// A fresh directory, removed with all it holds at the end of the test.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory();

  std::string Path() const { return path_.string(); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  std::set<std::string> FileNames() const;

 private:
  std::filesystem::path path_;
};

std::vector<unsigned char> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace quillon::test
