#include "engine/update_command.h"

#include <algorithm>
#include <cstdio>

#include "engine/image_buffer.h"

namespace quillon {

// Its outcome, and the message that shows its code.
struct UpdateFailure {
  UpdateOutcome outcome;
  const char* format;
};

namespace {

namespace message {
constexpr const char* kTryAgain = "Error code:0x%08X, please try again.";
constexpr const char* kCantUpdate = "Error code:0x%08X, Cant update it!";
constexpr const char* kCode = "Error code:0x%08X.";
constexpr const char* kNoNeed =
    "This usb device firmware version is:[0x%02X].\nDont need to update it.";
constexpr const char* kDifferentProduct =
    "It's a different product, the firmware is not matched,\nCant update it!";
constexpr const char* kDowngrade =
    "Are you want to have a downgrade,\nfrom ver[0x%02X] down to ver[0x%02X]?\n";
constexpr const char* kFail = "Update Fail!\nPlease try again.";
constexpr const char* kSuccess = "Update Success!";
constexpr const char* kResetFailed =
    "Update Success, but reset the update device fail!\nPlease press 'reset' key.";
}  // namespace message

namespace caption {
constexpr const char* kError = "ERROR";
constexpr const char* kInfo = "INFO";
constexpr const char* kUpdate = "UPDATE";
constexpr const char* kOk = "OK";
constexpr const char* kWarning = "WARNING";
}  // namespace caption

// Each failure whose message shows an error code: its outcome and message.
namespace failure {
constexpr UpdateFailure Device(UpdateStep step, std::uint32_t code, const char* format) {
  return {{UpdateResult::kDeviceError, step, code}, format};
}
constexpr UpdateFailure Refused(std::uint32_t code) {
  return {{UpdateResult::kImageRefused, UpdateStep::kCheckImage, code}, message::kCantUpdate};
}
constexpr UpdateFailure kLocked = Refused(0x70000010);
constexpr UpdateFailure kNotItsFirmware = Refused(0x70000012);
constexpr UpdateFailure kQueryDevice =
    Device(UpdateStep::kQueryDevice, 0x80000010, message::kTryAgain);
constexpr UpdateFailure kBeginProgramming =
    Device(UpdateStep::kBeginProgramming, 0x80000011, message::kTryAgain);
constexpr UpdateFailure kWriteLastByte =
    Device(UpdateStep::kWriteLastByte, 0x80000012, message::kCode);
constexpr UpdateFailure kWriteTrailer =
    Device(UpdateStep::kWriteTrailer, 0x80000013, message::kCode);
constexpr UpdateFailure kWriteKeptBytes =
    Device(UpdateStep::kWriteKeptBytes, 0x80000014, message::kCode);
constexpr UpdateFailure kWriteBody = Device(UpdateStep::kWriteBody, 0x80000015, message::kCode);
// The checksum differed, or no query was answered: no code.
constexpr UpdateFailure kVerify = {{UpdateResult::kVerifyFailed, UpdateStep::kVerify},
                                   message::kFail};
// Shown, and the command goes on.
constexpr std::uint32_t kQueryChecksumCode = 0x80000016;
}  // namespace failure

// Every placeholder the messages use is one unsigned number.
template <typename... Values>
std::string Compose(const char* format, Values... values) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(values)...);
  return buffer;
}

bool SameProduct(const DeviceIdentity& identity, const FirmwareImage& image) {
  const auto product = identity.ProductCode();
  return std::equal(product.begin(), product.end(), image.begin() + image_offset::kProductCode);
}

}  // namespace

PromptAnswer UpdateCommand::Tell(const std::string& text, const std::string& caption,
                                 PromptStyle style) {
  std::snprintf(outcomeText_.data(), outcomeText_.size(), "%s: %s", caption.c_str(), text.c_str());
  // The diagnostic is one line.
  std::replace(outcomeText_.begin(), outcomeText_.end(), '\n', ' ');
  state_.command.AwaitUser();
  const PromptAnswer answer = window_.Prompt(text, caption, style);
  state_.command.Resume();
  return answer;
}

bool UpdateCommand::ResetDevice() {
  if (!commands_.ResetDevice()) return false;
  window_.ResetSent();
  return true;
}

void UpdateCommand::Fail(const UpdateFailure& failure) {
  outcome_ = failure.outcome;
  ResetDevice();
  Tell(Compose(failure.format, outcome_.code), caption::kError, PromptStyle::Error);
}

void UpdateCommand::OnUpdateFirmware() {
  state_.command.Begin();
  outcome_ = {};
  outcomeText_[0] = '\0';
  Update();
  char line[300];
  std::snprintf(line, sizeof line, "update outcome: %s", outcomeText_.data());
  window_.WriteDiagnostic(line);
  window_.UpdateEnded(outcome_);
  state_.command.End();
}

void UpdateCommand::Update() {
  window_.ShowBusyCursor();
  if (!commands_.QueryDevice()) {
    UpdateFailure failed = failure::kQueryDevice;
    if (commands_.FoundNoAdapter()) failed.outcome.result = UpdateResult::kNoAdapter;
    Fail(failed);
    window_.ClearBusyCursor();
    return;
  }
  if (!SelectImage()) {
    // The step that stopped has sent its reset command and shown its
    // message; the command still ends with a reset of its own, so every
    // stopped outcome sends two. On purpose: it is the exchange the
    // adapter's update firmware has always been driven with.
    ResetDevice();
    window_.ClearBusyCursor();
    return;
  }
  // A message box may have taken the cursor back.
  window_.ShowBusyCursor();
  ProgramDevice();
}

bool UpdateCommand::SelectImage() {
  int declined = 0;
  for (const FirmwareImage& entry : images_) {
    LoadImage(state_, entry);
    switch (CheckImage()) {
      case ImageCheckResult::Stop:
        return false;
      case ImageCheckResult::Use:
        return true;
      case ImageCheckResult::Decline:
        ++declined;
        break;
    }
  }
  // Every entry declined. An image for this product that is not to be
  // installed means the adapter needs no update, however many entries the
  // table has; an empty table has no image for any product.
  const auto& identity = state_.identity;
  const bool sameProduct = declined > 0 && SameProduct(identity, state_.image);
  ResetDevice();
  if (sameProduct) {
    outcome_ = {UpdateResult::kNoUpdateNeeded};
    Tell(Compose(message::kNoNeed, identity.Version()), caption::kInfo, PromptStyle::Information);
  } else {
    outcome_ = {UpdateResult::kDifferentProduct, UpdateStep::kCheckImage};
    Tell(message::kDifferentProduct, caption::kError, PromptStyle::Error);
  }
  return false;
}

UpdateCommand::ImageCheckResult UpdateCommand::CheckImage() {
  namespace at = image_offset;
  RecogniseImage(state_);
  if (state_.plainImage) return ImageCheckResult::Use;

  const auto& identity = state_.identity;
  const auto& image = state_.image;
  if (identity.LockByte() == 0xFF) {
    Fail(failure::kLocked);
    return ImageCheckResult::Stop;
  }
  const auto block = identity.MatchBlock();
  if (image[at::kMatchByte] != identity.MatchByte() ||
      !std::equal(block.begin(), block.end(), image.begin() + at::kMatchBlock)) {
    Fail(failure::kNotItsFirmware);
    return ImageCheckResult::Stop;
  }
  if (!SameProduct(identity, image)) return ImageCheckResult::Decline;
  if (image[at::kBaseVersion] != identity.Version()) return ImageCheckResult::Decline;

  const std::uint8_t deviceVersion = identity.Version();
  const std::uint8_t imageVersion = image[at::kImageVersion];
  if (deviceVersion > imageVersion) {
    const PromptAnswer answer = Tell(Compose(message::kDowngrade, deviceVersion, imageVersion),
                                     caption::kUpdate, PromptStyle::Question);
    if (answer == PromptAnswer::No) {
      outcome_ = {UpdateResult::kDowngradeDeclined};
      std::snprintf(outcomeText_.data(), outcomeText_.size(), "the user declined the downgrade");
      ResetDevice();
      return ImageCheckResult::Stop;
    }
  }
  return deviceVersion != imageVersion ? ImageCheckResult::Use : ImageCheckResult::Decline;
}

// Steps 1 to 5: begin-programming, the trailer area, then the body area.
const UpdateFailure* UpdateCommand::WriteAllFlash() {
  const auto flash = FlashContent(state_);
  const auto bytes = [&](std::uint16_t address, std::size_t count) {
    return flash.subspan(address, count);
  };
  // Every body report carries 56 bytes; the last one announces 48 of them.
  constexpr std::size_t kPiece = protocol::kMaxWriteCount;
  constexpr int kBodyWrites = (kTrailerStart + kPiece - 1) / kPiece;

  const bool signedImage = !state_.plainImage;
  // Begin-programming, the trailer writes (the last byte too for a signed
  // image), then the body.
  const int total = 1 + (signedImage ? 3 : 2) + kBodyWrites;
  int sent = 0;
  const auto wentOut = [&](bool done) {
    if (done) window_.ProgrammingReportSent(++sent, total);
    return done;
  };

  if (!wentOut(commands_.BeginProgramming())) return &failure::kBeginProgramming;
  if (signedImage &&
      !wentOut(commands_.WriteFlash(kLastFlashAddress, 1, bytes(kLastFlashAddress, 1))))
    return &failure::kWriteLastByte;
  if (!wentOut(commands_.WriteFlash(kTrailerStart, 12, bytes(kTrailerStart, 12))))
    return &failure::kWriteTrailer;
  bool keptWritten;
  if (signedImage) {
    const auto kept = state_.identity.KeptBytes();
    // Grows before the report goes out, and stays grown if it fails.
    state_.expectedChecksum += ByteSum(kept);
    keptWritten = commands_.WriteFlash(kKeptBytesStart, 3, kept);
  } else {
    keptWritten = commands_.WriteFlash(kKeptBytesStart, 4, bytes(kKeptBytesStart, 4));
  }
  if (!wentOut(keptWritten)) return &failure::kWriteKeptBytes;

  for (std::uint16_t address = 0; address < kTrailerStart; address += kPiece) {
    const auto count = static_cast<std::uint8_t>(address + kPiece < kTrailerStart ? kPiece : 48);
    if (!wentOut(commands_.WriteFlash(address, count, bytes(address, kPiece))))
      return &failure::kWriteBody;
  }
  return nullptr;
}

void UpdateCommand::ProgramDevice() {
  if (const UpdateFailure* failed = WriteAllFlash()) {
    Fail(*failed);
    window_.ClearBusyCursor();
    return;
  }

  // Two queries; the last answer that came counts. Without any answer the
  // adapter's flash is unconfirmed, whatever an earlier run left behind.
  constexpr int kChecksumQueries = 2;
  int failedQueries = 0;
  for (int query = 0; query < kChecksumQueries; ++query) {
    if (commands_.QueryChecksum()) continue;
    ++failedQueries;
    Tell(Compose(message::kCode, failure::kQueryChecksumCode), caption::kError, PromptStyle::Error);
  }

  if (failedQueries == kChecksumQueries || state_.deviceChecksum != state_.expectedChecksum) {
    Fail(failure::kVerify);
  } else if (ResetDevice()) {
    outcome_ = {UpdateResult::kSuccess};
    Tell(message::kSuccess, caption::kOk, PromptStyle::Plain);
  } else {
    outcome_ = {UpdateResult::kResetWarning, UpdateStep::kReset};
    Tell(message::kResetFailed, caption::kWarning, PromptStyle::Warning);
  }
  outcome_.failedChecksumQueries = failedQueries;
  window_.ClearBusyCursor();
}

}  // namespace quillon
