/*
 * Replays one press of the update command as the model expects it and checks the recorded I/O
 * calls and prompts against it step by step. PressWalk keeps two cursors, next_ into the recorded
 * I/O events and shown_ into the recorded prompts. Write, Query and Shows each consume the event
 * or prompt due and check it through Require. Run picks Press or Unpublished, then requires both
 * cursors to have reached the end. Press queries the device, Select walks the image table to
 * decide, and Program replays begin-programming, the header writes, the flash body and two
 * checksum queries, then a closing reset and message.
 */
#include "fuzz/update/expected_press.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "engine/adapter_protocol.h"
#include "fuzz/update/own_messages.h"
#include "fuzz/update/violation.h"

namespace quillon::fuzz {
namespace {

using Bytes16 = std::array<std::uint8_t, 16>;

// Formats one number into a fixed 160-byte buffer; snprintf truncates longer text rather than
// overrunning it.
std::string Format(const char* format, unsigned value) {
  char text[160];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Format(const char* format, unsigned first, unsigned second) {
  char text[160];
  std::snprintf(text, sizeof text, format, first, second);
  return text;
}

// The model's own names and formats, kept apart from the engine's on
// purpose: a mistake the engine makes must not be copied into its judge.
const char* CommandName(std::uint8_t command) {
  switch (command) {
    case protocol::kBeginProgramming:
      return "begin-programming";
    case protocol::kWrite:
      return "write";
    case protocol::kQueryDevice:
      return "query-device";
    case protocol::kQueryChecksum:
      return "query-checksum";
    case protocol::kReset:
      return "reset";
    default:
      // Any other byte prints this, including the 0xFF used below when a checksum answer has no
      // origin.
      return "unknown command";
  }
}

// An image as the walk reads it: the stored bytes, unscrambled when signed.
struct WalkedImage {
  bool isSigned = false;
  FirmwareImage bytes{};

  explicit WalkedImage(const FirmwareImage& stored) : bytes(stored) {
    // A signed image is recognised by its leading bytes equalling kImageSignature; only then is
    // every byte, header included, XORed with the scramble constant, so the header fields Select
    // reads are unscrambled.
    isSigned = std::equal(kImageSignature.begin(), kImageSignature.end(), stored.begin());
    if (isSigned)
      for (std::uint8_t& byte : bytes) byte ^= protocol::kScrambleConstant;
  }
  // Maps a flash address to its image byte: a signed image carries kSignedHeaderSize header bytes
  // before flash address 0, so address 0 reads bytes[kSignedHeaderSize] when signed and bytes[0]
  // when not.
  std::uint8_t Flash(std::size_t address) const {
    return bytes[address + (isSigned ? kSignedHeaderSize : 0)];
  }
};

// Holds a reference to the record and a span of the images, so both must outlive the walk; the
// cursors start at zero only on construction, so each walk checks a single Run.
class PressWalk {
 public:
  PressWalk(const PressRecord& record, std::span<const FirmwareImage> images)
      : record_(record), images_(images) {}

  Outcome Run() {
    // An unpublished press owes only its error message; a published one is walked from
    // query-device on.
    const Outcome outcome = record_.published ? Press() : Unpublished();
    // Every recorded call must have been consumed; the message names the first leftover by its
    // byte 2, which is read even when that leftover is a read.
    Require(next_ == record_.io.size(), [&] {
      return std::string(OutcomeName(outcome)) + ": " + std::to_string(record_.io.size() - next_) +
             " I/O call(s) after the last one due, the first on a " +
             CommandName(record_.io[next_].report[2]) + " report";
    });
    // Likewise every recorded prompt must have been expected, and the first extra one is quoted.
    Require(shown_ == record_.prompts.size(), [&] {
      return std::string(OutcomeName(outcome)) + ": an extra message \"" +
             record_.prompts[shown_].text + "\"";
    });
    return outcome;
  }

 private:
  std::string Where() const {
    // Calls are counted from 1 here: once three events are consumed, next_ is 3 and the call now
    // due prints as call 4.
    return "press " + std::to_string(record_.press) + ", I/O call " + std::to_string(next_ + 1);
  }

  // Consumes the next recorded event whatever its kind; running off the end means the press
  // stopped early where `due` was owed.
  const IoEvent& Next(const std::string& due) {
    Require(next_ < record_.io.size(),
            [&] { return Where() + ": the press ended where " + due + " was due"; });
    return record_.io[next_++];
  }

  const IoEvent& Write(std::uint8_t command) {
    const IoEvent& event = Next(std::string("a ") + CommandName(command) + " report");
    // The event due must be a write with the command in byte 2; its ok flag is not judged here but
    // handed back with the event.
    Require(event.kind == IoEvent::Kind::Write && event.report[2] == command, [&] {
      return Where() + ": expected a " + CommandName(command) + " report, got " +
             (event.kind == IoEvent::Kind::Read ? std::string("a read")
                                                : CommandName(event.report[2]));
    });
    return event;
  }

  // A query's write and, when that went through, its read. The read event
  // when the answer came.
  const IoEvent* Query(std::uint8_t command) {
    // A query whose write failed owes no read, so it ends there with no answer.
    if (!Write(command).ok) return nullptr;
    const IoEvent& read = Next(std::string("the read of a ") + CommandName(command));
    // After a sent query the next event must be its read even if that read failed; only a
    // successful read yields an answer.
    Require(read.kind == IoEvent::Kind::Read, [&] {
      return Where() + ": the answer to a " + CommandName(command) + " was not read";
    });
    return read.ok ? &read : nullptr;
  }

  // The reset report is owed whatever came before; the result tells only whether its write went
  // through.
  bool Reset() { return Write(protocol::kReset).ok; }

  // Consumes the next recorded prompt and requires the exact text, caption and style, and that it
  // was shown when exactly next_ I/O calls had been made, so a message shown on the wrong side of
  // a call is caught. Returns the recorded user answer, which only the downgrade question uses.
  PromptAnswer Shows(const std::string& text, const std::string& caption, PromptStyle style) {
    const std::string what = "\"" + text + "\" (" + caption + ")";
    Require(shown_ < record_.prompts.size(),
            [&] { return Where() + ": " + what + " was not shown"; });
    const ShownPrompt& shown = record_.prompts[shown_++];
    Require(shown.text == text && shown.caption == caption && shown.style == style, [&] {
      return Where() + ": expected " + what + ", shown \"" + shown.text + "\" (" + shown.caption +
             ")";
    });
    Require(shown.position == next_, [&] {
      return what + " shown after I/O call " + std::to_string(shown.position) + " instead of " +
             std::to_string(next_);
    });
    return shown.answer;
  }

  void Error(const std::string& text) { Shows(text, "ERROR", PromptStyle::Error); }

  // The step that finds the fault sends the reset command, then says so.
  void Fail(const std::string& text) {
    // The reset write is consumed before the message, so the prompt's position must come after the
    // reset call.
    Reset();
    Error(text);
  }

  Outcome Unpublished() {
    // With no adapter there is no I/O at all, so this error is expected at position 0.
    Error(Format(text::kTryAgain, 0x80000010));
    return Outcome::QueryFailed;
  }

  Outcome Press() {
    // A failed query-device write and a failed read both count as no answer.
    const IoEvent* answer = Query(protocol::kQueryDevice);
    if (!answer) {
      Fail(Format(text::kTryAgain, 0x80000010));
      return Outcome::QueryFailed;
    }
    // The identity is bytes 1-16 of the answer report; byte 0 is skipped.
    std::copy_n(answer->report.begin() + 1, 16, identity_.begin());
    const WalkedImage* chosen = nullptr;
    // Select either stops the press, having already sent its own reset and message, or leaves
    // chosen pointing at the image to program.
    const std::optional<Outcome> stopped = Select(chosen);
    if (stopped) {
      Reset();  // once more, after the deciding step's own
      return *stopped;
    }
    return Program(*chosen);
  }

  // Empty with `chosen` set when an image is to be programmed.
  std::optional<Outcome> Select(const WalkedImage*& chosen) {
    const auto& id = identity_;
    walked_.clear();
    // Capacity is reserved for every image up front so emplace_back never reallocates, and the
    // pointer stored in chosen stays valid while later images are appended.
    walked_.reserve(images_.size());
    for (const FirmwareImage& stored : images_) {
      const WalkedImage& image = walked_.emplace_back(stored);
      chosen = &image;
      // An unsigned image is programmed as it stands, with no identity or version check, even
      // after signed images were passed over.
      if (!image.isSigned) return std::nullopt;
      const auto& u = image.bytes;
      // Identity byte 15 equal to 0xFF locks the device; the test sits in the loop, so it fires
      // only once a signed image is reached.
      if (id[15] == 0xFF) {
        Fail(Format(text::kCantUpdate, 0x70000010));
        return Outcome::Locked;
      }
      // Header byte 16 must equal identity byte 0, and header bytes 20-27 identity bytes 4-11, or
      // the device is a mismatch.
      if (u[16] != id[0] || !std::equal(id.begin() + 4, id.begin() + 12, u.begin() + 20)) {
        Fail(Format(text::kCantUpdate, 0x70000012));
        return Outcome::Mismatch;
      }
      // An image whose header bytes 17-19 differ from identity bytes 1-3 is skipped in favour of
      // the next image.
      if (u[18] != id[2] || u[19] != id[3] || u[17] != id[1]) continue;
      const unsigned deviceVersion = id[1];
      const unsigned imageVersion = u[5];
      // Worked case: device version 0x05 and image version 0x03 ask to go down from 0x05 to 0x03;
      // a No resets and stops the press.
      if (deviceVersion > imageVersion) {
        const PromptAnswer answer = Shows(Format(text::kDowngrade, deviceVersion, imageVersion),
                                          "UPDATE", PromptStyle::Question);
        if (answer == PromptAnswer::No) {
          Reset();
          return Outcome::DowngradeDeclined;
        }
      }
      // A different version, upgrade or accepted downgrade, is programmed; an equal version falls
      // through to the next image.
      if (deviceVersion != imageVersion) return std::nullopt;
    }
    // Every image declined; all of them are signed.
    const auto& last = walked_.back().bytes;
    Reset();
    // The last image alone decides: if its header bytes 18-19 match identity bytes 2-3, the device
    // is reported current at version id[1]; otherwise no image fitted.
    if (last[18] == id[2] && last[19] == id[3]) {
      Shows(Format(text::kNoNeed, id[1]), "INFO", PromptStyle::Information);
      return Outcome::NoUpdateNeeded;
    }
    Error(text::kDifferentProduct);
    return Outcome::DifferentProduct;
  }

  // A write command: its address, count and data, and bytes 0-1 and 6-8
  // left as begin-programming set them.
  bool WriteFlash(std::uint16_t address, std::uint8_t count, const std::uint8_t* data,
                  std::size_t dataSize) {
    const IoEvent& event = Write(protocol::kWrite);
    const Report& r = event.report;
    // writes_ numbers the write commands of the press from 0, for messages only.
    const std::size_t number = writes_++;
    const auto what = [&] {
      char text[64];
      std::snprintf(text, sizeof text, "write %zu (0x%04X, %u)", number, unsigned{address},
                    unsigned{count});
      return std::string(text);
    };
    // The address is big-endian in bytes 3-4 and the count is in byte 5; address 0x7FF0, for
    // example, expects byte 3 to be 0x7F and byte 4 to be 0xF0.
    Require(r[3] == address >> 8 && r[4] == (address & 0xFF) && r[5] == count,
            [&] { return Where() + ": " + what() + " went to another address or count"; });
    // Data starts at byte 9. Only dataSize bytes are compared, which may exceed count: the last
    // body write carries count 48 but all 56 bytes are compared.
    Require(std::equal(data, data + dataSize, r.begin() + 9),
            [&] { return Where() + ": " + what() + " carries other data"; });
    // Bytes 0-1 and 6-8 of every write must equal those of the begin-programming report kept in
    // begin_.
    Require(r[0] == begin_[0] && r[1] == begin_[1] &&
                std::equal(r.begin() + 6, r.begin() + 9, begin_.begin() + 6),
            [&] {
              return Where() + ": " + what() +
                     " does not keep bytes 0-1 and 6-8 of begin-programming";
            });
    // Wrong content is a violation, while a call that merely failed is only reported back through
    // ok.
    return event.ok;
  }

  bool WriteFlashOf(const WalkedImage& image, std::uint16_t address, std::uint8_t count,
                    std::size_t dataSize) {
    // 56 bytes is the largest payload passed here; bytes past dataSize stay zero.
    std::array<std::uint8_t, 56> data{};
    for (std::size_t i = 0; i < dataSize; ++i) data[i] = image.Flash(address + i);
    return WriteFlash(address, count, data.data(), dataSize);
  }

  Outcome WriteFailed(const char* format, unsigned code) {
    Fail(Format(format, code));
    return Outcome::WriteFailed;
  }

  Outcome Program(const WalkedImage& image) {
    const auto& id = identity_;
    // The unlock value must start at byte 3, and it is checked before the ok flag, so a failed
    // begin-programming is judged too.
    const IoEvent& begin = Write(protocol::kBeginProgramming);
    Require(std::equal(protocol::kUnlockValue.begin(), protocol::kUnlockValue.end(),
                       begin.report.begin() + 3),
            [&] { return Where() + ": begin-programming without the unlock value"; });
    // Kept even when the write failed, before any write is compared against it.
    begin_ = begin.report;
    if (!begin.ok) return WriteFailed(text::kTryAgain, 0x80000011);
    // A signed image first writes the single byte at flash 0x7FFF; then every image writes the 12
    // bytes at 0x7FF0-0x7FFB.
    if (image.isSigned && !WriteFlashOf(image, 0x7FFF, 1, 1))
      return WriteFailed(text::kCode, 0x80000012);
    if (!WriteFlashOf(image, 0x7FF0, 12, 12)) return WriteFailed(text::kCode, 0x80000013);

    // expected is the checksum the adapter must report after programming.
    std::uint32_t expected = 0;
    bool keptWritten = false;
    if (image.isSigned) {
      const auto& u = image.bytes;
      // For a signed image the sum comes little-endian from header bytes 12-15, plus identity
      // bytes 12-14, which are also the bytes written to 0x7FFC-0x7FFE; a header sum of 0x00001000
      // with identity bytes 1, 2 and 3 gives 0x00001006.
      expected = std::uint32_t{u[12]} | std::uint32_t{u[13]} << 8 | std::uint32_t{u[14]} << 16 |
                 std::uint32_t{u[15]} << 24;
      expected += std::uint32_t{id[12]} + id[13] + id[14];
      keptWritten = WriteFlash(0x7FFC, 3, id.data() + 12, 3);
    } else {
      // An unsigned image owes the plain byte sum over all kFlashSize flash bytes, and writes its
      // own bytes 0x7FFC-0x7FFF.
      for (std::size_t a = 0; a < kFlashSize; ++a) expected += image.Flash(a);
      keptWritten = WriteFlashOf(image, 0x7FFC, 4, 4);
    }
    if (!keptWritten) return WriteFailed(text::kCode, 0x80000014);

    // The body goes in 56-byte chunks from 0 up to 0x7FF0. That span is 584 chunks of 56 plus 48
    // bytes, so the last chunk, at 0x7FC0, carries count 48.
    for (std::uint16_t address = 0; address < 0x7FF0; address += 56) {
      const auto count = static_cast<std::uint8_t>(address + 56 < 0x7FF0 ? 56 : 48);
      if (!WriteFlashOf(image, address, count, 56)) return WriteFailed(text::kCode, 0x80000015);
    }

    const IoEvent* counted = nullptr;
    // Two checksum queries are owed in every case; each failed one shows its own error, and the
    // last successful answer is the one judged.
    for (int query = 0; query < 2; ++query) {
      if (const IoEvent* answer = Query(protocol::kQueryChecksum))
        counted = answer;
      else
        Error(Format(text::kCode, 0x80000016));
    }
    // A zero report is used when no answer came; the !counted test below still fails the press.
    const auto& a = counted ? counted->report : Report{};
    // The adapter's sum is big-endian in bytes 1-4, unlike the little-endian header field.
    const std::uint32_t answered =
        std::uint32_t{a[1]} << 24 | std::uint32_t{a[2]} << 16 | std::uint32_t{a[3]} << 8 | a[4];
    if (!counted || answered != expected) {
      Fail(text::kFail);
      return Outcome::ChecksumFailed;
    }
    // Success rests on an answer the adapter gave to a checksum query of
    // this very press, not on one left over from earlier.
    Require(counted->origin && counted->origin->press == record_.press &&
                counted->origin->command == protocol::kQueryChecksum,
            [&] {
              // An answer with no origin prints as command 0xFF of press -1.
              return Where() + ": the checksum answer taken for this press was made for a " +
                     CommandName(counted->origin ? counted->origin->command : 0xFF) + " of press " +
                     std::to_string(counted->origin ? counted->origin->press : -1);
            });
    // The closing reset decides between plain success and the warning to reset by hand.
    if (Reset()) {
      Shows(text::kSuccess, "OK", PromptStyle::Plain);
      return Outcome::Success;
    }
    Shows(text::kResetFailed, "WARNING", PromptStyle::Warning);
    return Outcome::SuccessButResetFailed;
  }

  const PressRecord& record_;
  std::span<const FirmwareImage> images_;
  // One entry per image examined, in table order; chosen points into it.
  std::vector<WalkedImage> walked_;
  // Identity from the query-device answer, bytes 1-16 of its report.
  Bytes16 identity_{};
  // Copy of the begin-programming report that every write must echo.
  Report begin_{};
  // Index of the next recorded I/O event; it is also the position a prompt shown now must carry.
  std::size_t next_ = 0;
  std::size_t shown_ = 0;
  std::size_t writes_ = 0;
};

}  // namespace

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::QueryFailed:
      return "query failed";
    case Outcome::Locked:
      return "locked";
    case Outcome::Mismatch:
      return "identity mismatch";
    case Outcome::DifferentProduct:
      return "different product";
    case Outcome::NoUpdateNeeded:
      return "no update needed";
    case Outcome::DowngradeDeclined:
      return "downgrade declined";
    case Outcome::WriteFailed:
      return "write failed";
    case Outcome::ChecksumFailed:
      return "checksum failed";
    case Outcome::Success:
      return "success";
    case Outcome::SuccessButResetFailed:
      return "success, reset failed";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

int ResetsFor(Outcome outcome) {
  switch (outcome) {
    case Outcome::QueryFailed:
    case Outcome::WriteFailed:
    case Outcome::ChecksumFailed:
    case Outcome::Success:
    case Outcome::SuccessButResetFailed:
      return 1;
    case Outcome::Locked:
    case Outcome::Mismatch:
    case Outcome::DifferentProduct:
    case Outcome::NoUpdateNeeded:
    case Outcome::DowngradeDeclined:
      return 2;
  }
  // -1 is returned only for a value outside the enumerators.
  return -1;
}

Outcome CheckPressAgainstWalk(const PressRecord& record, std::span<const FirmwareImage> images) {
  // A fresh walk per call, so cursors and walked images never carry over between presses.
  return PressWalk(record, images).Run();
}

}  // namespace quillon::fuzz
