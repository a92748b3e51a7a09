/*
 * Turns the files that one VM scenario left under QUILLON_KERNEL_RESULTS/<name> into a
 * ScenarioResult for the kernel tests. LoadScenario reads each file through ReadText, and an
 * absent file falls back to a fixed default instead of failing. The adapter's own setup packets
 * come one per line, while the host's are picked out of usbmon text by SetupsOfUsbmon.
 * CheckedScenario wraps the load for use inside a test, and StringRequests and HidrawNodeInLog
 * pick facts out of the loaded text.
 */
#include "tests/kernel/scenario_result.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace quillon::kernel {
namespace {

// Returns nullopt only when the file cannot be opened. Binary mode keeps the bytes unchanged.
std::optional<std::string> ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// getline drops each '\n', so text ending in a newline yields no empty last line, and an empty
// text yields no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// usbmon's text lines: "TAG TIME S Ci:1:002:0 s 80 06 0322 0409 0010 16 <"
// for a submitted control transfer; the five fields after "s" are its
// setup packet. Device 001 is the root hub; the adapter is the only other
// device, 000 until it has its address.
std::vector<std::string> SetupsOfUsbmon(const std::string& text) {
  std::vector<std::string> setups;
  for (const std::string& line : Lines(text)) {
    std::istringstream fields(line);
    std::vector<std::string> field;
    for (std::string word; fields >> word;) field.push_back(word);
    // Using the sample line: field 2 "S" marks a submission and field 4 "s" marks a setup packet,
    // so fields 5 to 9 are "80 06 0322 0409 0010". Shorter lines and other events are skipped.
    if (field.size() < 10 || field[2] != "S" || field[4] != "s") continue;
    // Root-hub traffic (device 001) is dropped, so the adapter's packets, from 000 or its given
    // address, remain.
    if (field[3].find(":001:") != std::string::npos) continue;
    setups.push_back(field[5] + " " + field[6] + " " + field[7] + " " + field[8] + " " + field[9]);
  }
  return setups;
}

std::optional<ScenarioResult> LoadScenario(const std::string& name, std::string& error) {
  const char* results = std::getenv("QUILLON_KERNEL_RESULTS");
  if (!results) {
    error = "QUILLON_KERNEL_RESULTS names no results folder";
    return std::nullopt;
  }
  const std::filesystem::path folder = std::filesystem::path(results) / name;
  if (!std::filesystem::is_directory(folder)) {
    error = folder.string() + ": missing (did the scenario run?)";
    return std::nullopt;
  }
  ScenarioResult result;
  result.folder = folder;
  // A scenario that ran no quillon-cli leaves none of its files.
  result.status = std::atoi(ReadText(folder / "cli.status").value_or("-1").c_str());
  result.milliseconds = std::atol(ReadText(folder / "cli.ms").value_or("0").c_str());
  result.out = ReadText(folder / "cli.out").value_or("");
  result.err = ReadText(folder / "cli.err").value_or("");
  std::string noRecord;
  // A missing adapter record leaves the optional empty, and its error text is discarded.
  result.adapter = rig::ReadAdapterRecord(folder / "adapter", noRecord);
  result.deviceSetups = Lines(ReadText(folder / "adapter" / "setup-packets.txt").value_or(""));
  result.hostSetups = SetupsOfUsbmon(ReadText(folder / "usbmon.txt").value_or(""));
  result.kernelLog = ReadText(folder / "dmesg.txt").value_or("");
  result.notes = ReadText(folder / "notes.txt").value_or("");
  result.udevHidraw = ReadText(folder / "udev-hidraw.txt").value_or("");
  result.udevUsb = ReadText(folder / "udev-usb.txt").value_or("");
  return result;
}

}  // namespace

// ADD_FAILURE marks the test failed but lets it go on, with a default result whose status is -1.
ScenarioResult CheckedScenario(const std::string& name) {
  std::string error;
  std::optional<ScenarioResult> result = LoadScenario(name, error);
  if (!result) {
    ADD_FAILURE() << error;
    return {};
  }
  // Any note from the VM's helpers fails the check, naming the scenario.
  EXPECT_EQ(result->notes, "") << name;
  return *result;
}

// The prefix matches device-to-host GET_DESCRIPTOR requests whose wValue high byte is 03, the
// string descriptor type.
std::vector<std::string> StringRequests(const std::vector<std::string>& setups) {
  std::vector<std::string> requests;
  for (const std::string& setup : setups)
    if (setup.starts_with("80 06 03")) requests.push_back(setup);
  return requests;
}

std::string HidrawNodeInLog(const std::string& log, const std::string& ids) {
  // hid-generic 0003:1A34:F516.0001: hiddev0,hidraw0: USB HID v1.11 Device ...
  const std::regex line("0003:" + ids + R"(\.[0-9A-F]+: [^\n]*\b(hidraw[0-9]+):)");
  std::string node;
  // Every match overwrites node, so the last device line wins, as after a re-plug.
  for (auto match = std::sregex_iterator(log.begin(), log.end(), line);
       match != std::sregex_iterator(); ++match)
    node = "/dev/" + (*match)[1].str();
  return node;
}

}  // namespace quillon::kernel
