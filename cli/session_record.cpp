/*
 * Writes a session's events to a file it owns, one JSON object per line. Every public method
 * funnels through Write. Write takes the mutex, stamps the microseconds elapsed since
 * construction, lets a callback add the event's fields, and then prints and flushes. The
 * constructor writes the "start" line, so that line is always first. Write failures are
 * remembered, not thrown, and WriteError reports them.
 */
#include "cli/session_record.h"

#include <cerrno>
#include <cstring>

#include "cli/adapter_listing.h"
#include "text/hex.h"

namespace quillon::cli {
namespace {

// Lower-case hex with no separator, so a report becomes one unbroken string of digits.
std::string HexBytes(std::span<const std::uint8_t> bytes) {
  return text::HexBytes(bytes, "", text::LowerHex);
}

}  // namespace

// All members, including start_ and mutex_, are initialised before this body runs, so Write can be
// used here.
SessionRecord::SessionRecord(std::FILE* file, const std::string& image) : file_(file) {
  Write("start", [&](JsonObject& fields) {
    fields.Add("program", "quillon-cli").Add("version", QUILLON_VERSION).Add("image", image);
  });
}

// The record took the file over in its constructor, so it closes it here.
SessionRecord::~SessionRecord() { std::fclose(file_); }

void SessionRecord::Arrival(const std::string& path, const HidAttributes& ids, bool updateMode) {
  Presence("arrival", path, ids, updateMode);
}

void SessionRecord::Removal(const std::string& path, const HidAttributes& ids, bool updateMode) {
  Presence("removal", path, ids, updateMode);
}

void SessionRecord::Presence(const char* event, const std::string& path, const HidAttributes& ids,
                             bool updateMode) {
  Write(event, [&](JsonObject& fields) {
    fields.Add("path", path)
        .Add("vendorId", text::LowerHex(ids.vendorId, 4))
        .Add("productId", text::LowerHex(ids.productId, 4))
        .Add("mode", ModeName(updateMode));
  });
}

void SessionRecord::Written(unsigned handle, std::span<const std::uint8_t> report, bool ok) {
  Write("write", [&](JsonObject& fields) {
    fields.Add("handle", static_cast<long long>(handle))
        .Add("ok", ok)
        .Add("report", HexBytes(report));
  });
}

void SessionRecord::Read(unsigned handle, const std::uint8_t* report, bool ok) {
  Write("read", [&](JsonObject& fields) {
    fields.Add("handle", static_cast<long long>(handle)).Add("ok", ok);
    // A raw pointer carries no length, so the full protocol report size is assumed for a
    // successful read.
    if (report) fields.Add("report", HexBytes(std::span(report, protocol::kReportSize)));
  });
}

void SessionRecord::StringRequest(unsigned handle, std::uint8_t index, std::size_t length,
                                  bool ok) {
  Write("string", [&](JsonObject& fields) {
    fields.Add("handle", static_cast<long long>(handle))
        .Add("index", static_cast<int>(index))
        .Add("length", static_cast<long long>(length))
        .Add("ok", ok);
  });
}

void SessionRecord::Outcome(RunOutcome outcome, const std::optional<UpdateOutcome>& engine) {
  const RunOutcomeInfo& info = Describe(outcome);
  Write("outcome", [&](JsonObject& fields) {
    fields.Add("outcome", info.name).Add("status", ToInt(info.status));
    // A zero code and a zero count of failed checksum queries are left out of the line, not
    // written as zero.
    if (engine && engine->code) fields.Add("code", text::HexValue(engine->code, 8));
    if (engine && engine->failedChecksumQueries > 0)
      fields.Add("failedChecksumQueries", engine->failedChecksumQueries);
  });
}

// The lock serialises lines from different threads. The timestamp is read inside it, so "t" never
// decreases down the file.
void SessionRecord::Write(const char* event, const std::function<void(JsonObject&)>& fill) {
  std::lock_guard lock(mutex_);
  // Taken under the lock, so that the times grow down the file.
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start_);
  JsonObject line;
  line.Add("t", static_cast<long long>(micros.count())).Add("event", event);
  fill(line);
  // Only the first failure's errno is kept; later failures leave it unchanged. If errno is zero at
  // that point, EIO is stored instead, so a failure never reads as success.
  if ((std::fprintf(file_, "%s\n", line.Text().c_str()) < 0 || std::fflush(file_) != 0) &&
      writeError_ == 0)
    writeError_ = errno != 0 ? errno : EIO;
}

std::string SessionRecord::WriteError() const {
  std::lock_guard lock(mutex_);
  // An empty string means every line so far was written and flushed.
  return writeError_ != 0 ? std::strerror(writeError_) : "";
}

}  // namespace quillon::cli
