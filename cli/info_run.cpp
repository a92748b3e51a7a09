/*
 * Runs the info command: describes each image, looks for an adapter, asks one in update mode for
 * its identity, and returns the exit status. Unless --json is set, text is printed as each fact is
 * found. A JsonObject is filled alongside and printed as one line at the end. An update-mode
 * adapter is queried through DeviceCommands built on a fresh UpdateState and a ConsoleWindow, with
 * the found device published into that state first.
 */
#include "cli/info_run.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/adapter_listing.h"
#include "cli/console_window.h"
#include "cli/json_writer.h"
#include "engine/device_commands.h"
#include "engine/update_state.h"
#include "text/hex.h"

namespace quillon::cli {
namespace {

// Bytes in --json: "4410".
std::string Hex(std::span<const std::uint8_t> bytes) {
  // Lowercase hex with no separator between bytes, for JSON values.
  return text::HexBytes(bytes, "", text::LowerHex);
}

std::string Byte(std::uint8_t byte) { return text::HexValue(byte, 2); }

// "0x44 0x10", as people write a product code.
std::string Bytes(std::span<const std::uint8_t> bytes) {
  return text::HexBytes(bytes, " ", text::HexValue);
}

// The header is read only for an image that HasSignature accepts. It is read from a copy passed
// through Scramble, so the stored image is left as it is.
JsonObject ImageFields(const FirmwareImage& stored) {
  JsonObject image;
  // A plain image gets its kind and nothing else.
  if (!HasSignature(stored)) return image.Add("kind", "plain");
  FirmwareImage unscrambled = stored;
  Scramble(unscrambled);
  const SignedImageHeader header = ReadSignedImageHeader(unscrambled);
  return image.Add("kind", "signed")
      .Add("version", Byte(header.imageVersion))
      .Add("baseVersion", Byte(header.baseVersion))
      .Add("productCode", Hex(header.productCode));
}

// The text counterpart of ImageFields: the same check, the same copy through Scramble, one line
// per image.
void PrintImage(const Console& console, const std::string& name, const FirmwareImage& stored) {
  if (!HasSignature(stored)) {
    std::fprintf(console.out, "%s: plain, without a header\n", name.c_str());
    return;
  }
  FirmwareImage unscrambled = stored;
  Scramble(unscrambled);
  const SignedImageHeader header = ReadSignedImageHeader(unscrambled);
  std::fprintf(console.out, "%s: signed, version %s, base version %s, product code %s\n",
               name.c_str(), Byte(header.imageVersion).c_str(), Byte(header.baseVersion).c_str(),
               Bytes(header.productCode).c_str());
}

// "locked" is true only for a lock byte of 0xFF.
JsonObject IdentityFields(const DeviceIdentity& identity) {
  JsonObject fields;
  return fields.Add("version", Byte(identity.Version()))
      .Add("matchByte", Byte(identity.MatchByte()))
      .Add("productCode", Hex(identity.ProductCode()))
      .Add("matchBlock", Hex(identity.MatchBlock()))
      .Add("keptBytes", Hex(identity.KeptBytes()))
      .Add("lockByte", Byte(identity.LockByte()))
      .Add("locked", identity.LockByte() == 0xFF);
}

void PrintIdentity(const Console& console, const std::string& path,
                   const DeviceIdentity& identity) {
  std::fprintf(console.out,
               "Adapter in update mode at %s: version %s, product code %s, match byte %s, "
               "match block %s, kept bytes %s, lock byte %s%s\n",
               path.c_str(), Byte(identity.Version()).c_str(),
               Bytes(identity.ProductCode()).c_str(), Byte(identity.MatchByte()).c_str(),
               Hex(identity.MatchBlock()).c_str(), Hex(identity.KeptBytes()).c_str(),
               Byte(identity.LockByte()).c_str(),
               identity.LockByte() == 0xFF ? " (locked: it takes no update)" : "");
}

}  // namespace

// Returns kSuccess, or kDeviceError when the update-mode adapter does not answer, or kNoAccess
// when no adapter is found but a node is denied. Finding no adapter at all is still kSuccess.
ExitStatus RunInfo(const CliOptions& options, Platform& platform, const Console& console,
                   ImageTable images,
                   const std::optional<image_tools::StartAddress>& ignoredStartAddress) {
  JsonObject result;
  result.Add("command", "info");
  std::vector<JsonObject> imageFields;
  const std::string name = options.imagePath ? "Image " + *options.imagePath : "Built-in image";
  for (const FirmwareImage& image : images) {
    imageFields.push_back(ImageFields(image));
    if (!options.json) PrintImage(console, name, image);
  }
  // Attached to the last image's JSON object and noted in text after all the image lines.
  if (ignoredStartAddress) {
    const std::string start = image_tools::StartAddressText(*ignoredStartAddress);
    imageFields.back().Add("ignoredStartAddress", start);
    if (!options.json)
      std::fprintf(console.out,
                   "%s: start address %s (record %s) ignored: a flash image has no entry point\n",
                   name.c_str(), start.c_str(),
                   text::UpperHex(ignoredStartAddress->recordType, 2).c_str());
  }
  if (options.imagePath) result.Add("imageFile", *options.imagePath);
  result.Add("images", imageFields);

  ExitStatus status = ExitStatus::kSuccess;
  const std::vector<PresentAdapter> adapters = PresentAdapters(platform.Hid());
  // An adapter counts as in update mode when it comes with a device. The first such adapter is
  // taken, even if a normal-mode one is listed before it.
  const auto updateMode =
      std::ranges::find_if(adapters, [](const PresentAdapter& a) { return a.device != nullptr; });
  if (updateMode != adapters.end()) {
    // The query-device command alone: it changes nothing on the adapter.
    UpdateState state;
    // Built without a display, the window writes at once; the diagnostics it keeps are read back
    // below when the query fails.
    ConsoleWindow window(console, options);
    DeviceCommands commands(state, window, &window);
    // The found device is published into the fresh state before the query is sent.
    state.device.Publish(updateMode->device);
    JsonObject adapter;
    adapter.Add("mode", "update").Add("path", updateMode->path);
    if (commands.QueryDevice()) {
      adapter.Add("identity", IdentityFields(state.identity));
      if (!options.json) PrintIdentity(console, updateMode->path, state.identity);
    } else {
      // The text form prints only the last diagnostic as the reason; the JSON gets all of them.
      const std::vector<std::string> why = window.Diagnostics();
      adapter.Add("error", "no answer to the query-device command").Add("diagnostics", why);
      if (!options.json)
        std::fprintf(console.err, "quillon-cli: the adapter at %s did not answer: %s\n",
                     updateMode->path.c_str(), why.empty() ? "" : why.back().c_str());
      status = ExitStatus::kDeviceError;
    }
    result.Add("adapter", adapter);
  } else if (!adapters.empty()) {
    JsonObject adapter;
    // With no update-mode adapter, the first listed one is reported as in normal mode, and its
    // identity is not asked for.
    adapter.Add("mode", "normal").Add("path", adapters.front().path);
    result.Add("adapter", adapter);
    if (!options.json)
      std::fprintf(console.out,
                   "Adapter in normal mode at %s: it tells its identity in update mode only\n",
                   adapters.front().path.c_str());
  } else {
    result.AddNull("adapter");
    // Denied nodes are looked up only when no adapter was found at all; the first one is named,
    // followed by the platform's advice.
    const std::vector<DeniedNode> denied = platform.DeniedNodes();
    if (!denied.empty()) {
      status = ExitStatus::kNoAccess;
      if (!options.json)
        std::fprintf(console.err, "quillon-cli: cannot open %s: permission denied\n%s\n",
                     denied.front().node.c_str(), platform.AccessAdvice().c_str());
    } else if (!options.json) {
      std::fprintf(console.out, "No adapter present\n");
    }
  }
  result.Add("status", ToInt(status));
  // The JSON is printed only here, after every field has been added.
  if (options.json) std::fprintf(console.out, "%s\n", result.Text().c_str());
  std::fflush(console.out);
  return status;
}

}  // namespace quillon::cli
