/*
 * Prints an InfoReport, found beforehand, either as lines of text or as one JSON object.
 * PrintInfoText writes image lines, the start-address note and one adapter line to the output
 * stream, and sends failures (no answer, a denied node) to the error stream. PrintInfoJson fills
 * one JsonObject and prints it as a single line. Neither function changes the report, and only the
 * JSON form carries the report's status.
 */
#include <cstdio>

#include "cli/info_report.h"
#include "cli/json_writer.h"
#include "text/hex.h"

namespace quillon::cli {
namespace {

// Bytes in --json: "4410".
std::string Hex(std::span<const std::uint8_t> bytes) {
  // HexBytes with an empty separator and LowerHex, so the bytes are joined with nothing between
  // them.
  return text::HexBytes(bytes, "", text::LowerHex);
}

// HexValue with a width of 2, the form Bytes below uses for each byte; used for versions and
// single identity bytes in both forms.
std::string Byte(std::uint8_t byte) { return text::HexValue(byte, 2); }

// "0x44 0x10", as people write a product code.
std::string Bytes(std::span<const std::uint8_t> bytes) {
  return text::HexBytes(bytes, " ", text::HexValue);
}

// An identity counts as locked only when its lock byte is 0xFF; any other value, zero included, is
// shown as unlocked.
bool Locked(const DeviceIdentity& identity) { return identity.LockByte() == 0xFF; }

}  // namespace

void PrintInfoText(const InfoReport& report, const Console& console) {
  // Every image line carries the same name: the file's when one was given, otherwise "Built-in
  // image" for each built-in one.
  const std::string name = report.imageFile ? "Image " + *report.imageFile : "Built-in image";
  // One line per image, in report order; an entry without a header is a plain image.
  for (const std::optional<SignedImageHeader>& header : report.images) {
    if (header)
      std::fprintf(console.out, "%s: signed, version %s, base version %s, product code %s\n",
                   name.c_str(), Byte(header->imageVersion).c_str(),
                   Byte(header->baseVersion).c_str(), Bytes(header->productCode).c_str());
    else
      std::fprintf(console.out, "%s: plain, without a header\n", name.c_str());
  }
  // Only set for an Intel HEX file that had a start address; the record type is shown as two
  // uppercase hex digits.
  if (const auto& start = report.ignoredStartAddress)
    std::fprintf(console.out,
                 "%s: start address %s (record %s) ignored: a flash image has no entry point\n",
                 name.c_str(), image_tools::StartAddressText(*start).c_str(),
                 text::UpperHex(start->recordType, 2).c_str());
  const char* path = report.adapterPath.c_str();
  switch (report.adapter) {
    case InfoReport::Adapter::kUpdateMode:
      // Update mode without an identity means the query got no answer. The last diagnostic is
      // given as the reason, and an empty list leaves the reason blank.
      if (const std::optional<DeviceIdentity>& identity = report.identity)
        std::fprintf(console.out,
                     "Adapter in update mode at %s: version %s, product code %s, match byte %s, "
                     "match block %s, kept bytes %s, lock byte %s%s\n",
                     path, Byte(identity->Version()).c_str(),
                     Bytes(identity->ProductCode()).c_str(), Byte(identity->MatchByte()).c_str(),
                     Hex(identity->MatchBlock()).c_str(), Hex(identity->KeptBytes()).c_str(),
                     Byte(identity->LockByte()).c_str(),
                     Locked(*identity) ? " (locked: it takes no update)" : "");
      else
        std::fprintf(console.err, "quillon-cli: the adapter at %s did not answer: %s\n", path,
                     report.diagnostics.empty() ? "" : report.diagnostics.back().c_str());
      break;
    // A normal-mode adapter is only named; nothing is read from it.
    case InfoReport::Adapter::kNormalMode:
      std::fprintf(console.out,
                   "Adapter in normal mode at %s: it tells its identity in update mode only\n",
                   path);
      break;
    case InfoReport::Adapter::kNone:
      // With no adapter, a denied node goes to the error stream with the platform's advice on the
      // next line; otherwise a plain note goes to the output stream.
      if (report.deniedNode)
        std::fprintf(console.err, "quillon-cli: cannot open %s: permission denied\n%s\n",
                     report.deniedNode->c_str(), report.accessAdvice.c_str());
      else
        std::fprintf(console.out, "No adapter present\n");
      break;
  }
  std::fflush(console.out);
}

void PrintInfoJson(const InfoReport& report, const Console& console) {
  JsonObject result;
  result.Add("command", "info");
  std::vector<JsonObject> images;
  for (const std::optional<SignedImageHeader>& header : report.images) {
    JsonObject image;
    if (header)
      image.Add("kind", "signed")
          .Add("version", Byte(header->imageVersion))
          .Add("baseVersion", Byte(header->baseVersion))
          .Add("productCode", Hex(header->productCode));
    else
      image.Add("kind", "plain");
    // The object is pushed by value, so it must be complete before this line.
    images.push_back(image);
  }
  // The start address is put on the last image's object, the one the report ties it to.
  if (const auto& start = report.ignoredStartAddress)
    images.back().Add("ignoredStartAddress", image_tools::StartAddressText(*start));
  if (report.imageFile) result.Add("imageFile", *report.imageFile);
  result.Add("images", images);

  JsonObject adapter;
  switch (report.adapter) {
    case InfoReport::Adapter::kUpdateMode:
      adapter.Add("mode", "update").Add("path", report.adapterPath);
      if (const std::optional<DeviceIdentity>& identity = report.identity) {
        JsonObject fields;
        fields.Add("version", Byte(identity->Version()))
            .Add("matchByte", Byte(identity->MatchByte()))
            .Add("productCode", Hex(identity->ProductCode()))
            .Add("matchBlock", Hex(identity->MatchBlock()))
            .Add("keptBytes", Hex(identity->KeptBytes()))
            .Add("lockByte", Byte(identity->LockByte()))
            .Add("locked", Locked(*identity));
        adapter.Add("identity", fields);
      } else {
        // Without an identity, JSON gets a fixed error text and the whole diagnostics list, where
        // the text form shows only the last entry.
        adapter.Add("error", "no answer to the query-device command")
            .Add("diagnostics", report.diagnostics);
      }
      result.Add("adapter", adapter);
      break;
    case InfoReport::Adapter::kNormalMode:
      adapter.Add("mode", "normal").Add("path", report.adapterPath);
      result.Add("adapter", adapter);
      break;
    case InfoReport::Adapter::kNone:
      // No adapter becomes an explicit null; a denied node and its advice are not written to the
      // JSON, only reflected in the status.
      result.AddNull("adapter");
      break;
  }
  // The status as its number, for example 8 for kNoAccess, as ToInt gives it.
  result.Add("status", ToInt(report.status));
  // The whole object on one line, then a newline.
  std::fprintf(console.out, "%s\n", result.Text().c_str());
  std::fflush(console.out);
}

}  // namespace quillon::cli
