// quillon-image on arbitrary files and arguments, run in-process in a
// scratch folder. Input layout, front to back:
//   1 byte   the command: value % 6 picks pack, inspect, demo-flash, --help,
//            a word of the input (up to a zero byte), or none (the first
//            argument, if any, stands in its place)
//   1 byte   bit 0: there is a flash.bin, bit 1: an image.img, bit 2: an
//            out.img (holding "old"), bit 3: a folder named "folder",
//            bit 4: the five pack options follow the arguments, with valid values,
//            bit 5: files written during the run are capped at 256 times the
//            next byte of the input, so that a write fails part-way
//   the content of flash.bin, then of image.img, when they are there: a mode
//            byte (value % 4) picks a pattern of the right size (2 bytes: step,
//            offset), a fuzzed image (as fuzzed_images.h reads it), a pattern
//            of nearly the right size (1 more byte: the difference, signed),
//            or raw bytes (a length byte, then the bytes)
//   1 byte   how many arguments: value % 12; each a byte (value % 8) picking
//            flash.bin, image.img, out.img, missing.bin, folder, an option
//            name, a typical option value (a further byte picks either), or a
//            word of the input with '/' made '_', so that every path stays
//            inside the scratch folder
// Promises checked: exit status 0 or 1; a failure prints exactly one line on
// stderr and leaves every file as it was, with no temporary file left; a
// success prints nothing on stderr and changes at most one file, which then
// holds a whole image or flash file; an image that pack wrote passes inspect.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/firmware_image.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzzed_images.h"
#include "fuzz/image_tool/file_size_limit.h"
#include "fuzz/image_tool/scratch_folder.h"
#include "tools/image_tool.h"

namespace quillon::fuzz {
namespace {

const std::array<const char*, 4> kCommands{"pack", "inspect", "demo-flash", "--help"};
// Beyond the commands: a word of the input, or no command.
constexpr std::size_t kWordCommand = kCommands.size();
constexpr std::size_t kCommandChoices = kCommands.size() + 2;
const std::array<const char*, 8> kOptions{"--image-version", "--base-version", "--match-byte",
                                          "--product-code",  "--match-block",  "--require-signed",
                                          "--help",          "--force"};
const std::array<const char*, 8> kValues{"0x5A",  "90",   "4410", "5155494C4C4F4E31",
                                         "0x100", "0xFF", "",     "-1"};
const std::array<const char*, 5> kPaths{"flash.bin", "image.img", "out.img", "missing.bin",
                                        "folder"};
const std::vector<std::string> kValidPackOptions{"--image-version", "0x01",
                                                 "--base-version",  "0",
                                                 "--match-byte",    "0x5A",
                                                 "--product-code",  "4410",
                                                 "--match-block",   "5155494C4C4F4E31"};

[[noreturn]] void Broken(const std::string& what, const std::vector<std::string>& arguments,
                         const std::string& err) {
  std::fprintf(stderr, "quillon-image broke a promise: %s\n  arguments:", what.c_str());
  for (const std::string& argument : arguments) std::fprintf(stderr, " [%s]", argument.c_str());
  std::fprintf(stderr, "\n  stderr: [%s]\n", err.c_str());
  std::abort();
}

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t step, std::uint8_t offset) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(offset + step * i);
  return bytes;
}

std::vector<std::uint8_t> ReadContent(FuzzInput& input, std::size_t size) {
  switch (input.Byte() % 4) {
    case 0: {
      const std::uint8_t step = input.Byte();
      return Pattern(size, step, input.Byte());
    }
    case 1: {
      const FirmwareImage image = ReadFuzzedImage(input, DeviceIdentity{});
      return {image.begin(), image.end()};
    }
    case 2: {
      const auto difference = static_cast<std::int8_t>(input.Byte());
      return Pattern(size + static_cast<std::size_t>(difference), 1, 0);
    }
    default: {
      std::vector<std::uint8_t> bytes(input.Byte());
      for (std::uint8_t& byte : bytes) byte = input.Byte();
      return bytes;
    }
  }
}

std::string SafeWord(FuzzInput& input) {
  std::string word = input.Text();
  for (char& c : word)
    if (c == '/') c = '_';
  return word;
}

std::vector<std::string> ReadArguments(FuzzInput& input, bool validPackOptions) {
  std::vector<std::string> arguments;
  const int count = input.Byte() % 12;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t kind = input.Byte() % 8;
    if (kind < kPaths.size())
      arguments.emplace_back(kPaths[kind]);
    else if (kind == 5)
      arguments.emplace_back(kOptions[input.Byte() % kOptions.size()]);
    else if (kind == 6)
      arguments.emplace_back(kValues[input.Byte() % kValues.size()]);
    else
      arguments.push_back(SafeWord(input));
  }
  if (validPackOptions)
    arguments.insert(arguments.end(), kValidPackOptions.begin(), kValidPackOptions.end());
  return arguments;
}

bool StartsWithSignature(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= kImageSignature.size() &&
         std::equal(kImageSignature.begin(), kImageSignature.end(), bytes.begin());
}

void CheckFailure(const std::vector<std::string>& arguments, const std::string& err,
                  const FolderContent& before, const FolderContent& after) {
  const bool oneLine = err.size() > 1 && err.find('\n') == err.size() - 1;
  if (!oneLine || !err.starts_with("quillon-image"))
    Broken("a failure not told in one error line", arguments, err);
  if (after != before) Broken("a failure changed the folder", arguments, err);
}

void CheckSuccess(const std::vector<std::string>& arguments, const std::string& out,
                  const std::string& err, const FolderContent& before, const FolderContent& after) {
  if (!err.empty()) Broken("a success printed on stderr", arguments, err);
  const std::string& command = arguments.front();
  std::vector<std::string> changed;
  for (const auto& [name, bytes] : after) {
    const auto old = before.find(name);
    if (old == before.end() || old->second != bytes) changed.push_back(name);
  }
  for (const auto& [name, bytes] : before)
    if (!after.contains(name)) Broken(name + " vanished", arguments, err);
  const bool writes = command == "pack" || command == "demo-flash";
  if (changed.size() > (writes ? 1u : 0u))
    Broken(std::to_string(changed.size()) + " files changed", arguments, err);
  if (command == "inspect" && !out.starts_with("form: "))
    Broken("inspect succeeded without saying the image's form", arguments, err);
  if (changed.empty()) {
    if (writes) Broken(command + " succeeded and wrote nothing", arguments, err);
    return;
  }
  const std::vector<std::uint8_t>& written = after.at(changed.front());
  if (command == "demo-flash" && written.size() != kFlashSize)
    Broken("demo-flash wrote " + std::to_string(written.size()) + " bytes", arguments, err);
  if (command == "pack") {
    if (written.size() != kImageSize || !StartsWithSignature(written))
      Broken("pack wrote no whole signed image", arguments, err);
    std::ostringstream inspectOut, inspectErr;
    const std::vector<std::string> inspect{"inspect", "--require-signed", changed.front()};
    if (image_tools::RunImageTool(inspect, inspectOut, inspectErr) != 0)
      Broken("inspect rejects what pack wrote: " + inspectErr.str(), arguments, err);
  }
}

void RunInput(FuzzInput& input, const ScratchFolder& folder) {
  folder.Empty();
  const std::size_t pick = input.Byte() % kCommandChoices;
  const std::uint8_t files = input.Byte();
  if (files & 1) folder.Write("flash.bin", ReadContent(input, kFlashSize));
  if (files & 2) folder.Write("image.img", ReadContent(input, kImageSize));
  if (files & 4) folder.Write("out.img", {'o', 'l', 'd'});
  if (files & 8) folder.MakeFolder("folder");

  std::vector<std::string> arguments;
  if (pick < kCommands.size())
    arguments.emplace_back(kCommands[pick]);
  else if (pick == kWordCommand)
    arguments.push_back(SafeWord(input));
  const std::vector<std::string> rest = ReadArguments(input, files & 16);
  arguments.insert(arguments.end(), rest.begin(), rest.end());

  const FolderContent before = folder.Content();
  std::optional<FileSizeLimit> limit;
  if (files & 32) limit.emplace(std::size_t{input.Byte()} * 256);
  std::ostringstream out, err;
  const int status = image_tools::RunImageTool(arguments, out, err);
  limit.reset();
  const FolderContent after = folder.Content();
  if (status == 1)
    CheckFailure(arguments, err.str(), before, after);
  else if (status == 0)
    CheckSuccess(arguments, out.str(), err.str(), before, after);
  else
    Broken("exit status " + std::to_string(status), arguments, err.str());
}

}  // namespace
}  // namespace quillon::fuzz

namespace {
const quillon::fuzz::ScratchFolder* folder = nullptr;
}

// The target works inside its scratch folder, so the corpus folders and the
// artifact prefix on the command line are made absolute first (libFuzzer
// reads its flags after this), and crash files land where it was started.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  namespace fs = std::filesystem;
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  bool artifactPrefix = false;
  for (int i = 0; i < *argc; ++i) {
    std::string argument = (*argv)[i];
    constexpr std::string_view kPrefixFlag = "-artifact_prefix=";
    if (argument.starts_with(kPrefixFlag)) {
      artifactPrefix = true;
      const std::string prefix = argument.substr(kPrefixFlag.size());
      argument = std::string(kPrefixFlag) + fs::absolute(prefix).string();
      if (prefix.ends_with('/')) argument += '/';
    } else if (i > 0 && !argument.starts_with('-')) {
      argument = fs::absolute(argument).string();
    }
    arguments.push_back(argument);
  }
  if (!artifactPrefix) arguments.push_back("-artifact_prefix=" + fs::current_path().string() + "/");
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(arguments.size());
  *argv = pointers.data();
  static const quillon::fuzz::ScratchFolder scratch;
  folder = &scratch;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quillon::fuzz::FuzzInput input({data, size});
  quillon::fuzz::RunInput(input, *folder);
  return 0;
}
