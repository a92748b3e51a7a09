/*
 * Checks rules every press must keep whatever the walk decides: bounded counts of writes and
 * reads, each read right after its own query on the same handle, and nothing but resets after a
 * failure. It also requires only known messages, a busy cursor set first and cleared last, one
 * diagnostic line per failed call plus the outcome, and filler bytes drawn from the reference
 * sequence. CheckFiller advances the caller's filler by exactly what the press drew, so the
 * sequence stays aligned for whatever is checked with it next.
 */
#include "fuzz/update/press_invariants.h"

#include <string>
#include <vector>

#include "engine/adapter_protocol.h"
#include "fuzz/update/own_messages.h"
#include "fuzz/update/violation.h"

namespace quillon::fuzz {
namespace {

std::string At(const PressRecord& record, std::size_t index) {
  return "press " + std::to_string(record.press) + ", I/O call " + std::to_string(index + 1);
}

void CheckCounts(const PressRecord& record) {
  int writes = 0;
  int reads = 0;
  // Each event counts as exactly one write or one read.
  for (const IoEvent& event : record.io) (event.kind == IoEvent::Kind::Write ? writes : reads)++;
  Require(writes <= kMostReportsPerPress, [&] {
    return "press " + std::to_string(record.press) + " wrote " + std::to_string(writes) +
           " reports";
  });
  Require(reads <= kMostReadsPerPress, [&] {
    return "press " + std::to_string(record.press) + " read " + std::to_string(reads) + " reports";
  });
}

// A read belongs to the query written just before it, through one handle.
void CheckReadsFollowTheirQuery(const PressRecord& record) {
  for (std::size_t i = 0; i < record.io.size(); ++i) {
    const IoEvent& read = record.io[i];
    if (read.kind != IoEvent::Kind::Read) continue;
    // A read that is first in the record has no query before it.
    const IoEvent* query = i > 0 ? &record.io[i - 1] : nullptr;
    // The event just before must be a successful query-device or query-checksum write; a failed
    // query owes no read.
    const bool follows = query && query->kind == IoEvent::Kind::Write && query->ok &&
                         (query->report[2] == protocol::kQueryDevice ||
                          query->report[2] == protocol::kQueryChecksum);
    Require(follows, [&] { return At(record, i) + ": a read that no sent query asked for"; });
    Require(query->handle == read.handle, [&] {
      return At(record, i) + ": answer read through handle " + std::to_string(read.handle) +
             ", its query went through handle " + std::to_string(query->handle);
    });
  }
}

// Once a write or read failed, only reset commands follow; the one
// exception is the second checksum query after the first one failed.
void CheckOnlyResetsAfterAFailure(const PressRecord& record) {
  // failed marks a stretch after a failed call, and secondQueryAllowed lets exactly one checksum
  // query through it.
  bool failed = false;
  int checksumQueries = 0;
  bool secondQueryAllowed = false;
  for (std::size_t i = 0; i < record.io.size(); ++i) {
    const IoEvent& event = record.io[i];
    const bool isWrite = event.kind == IoEvent::Kind::Write;
    const std::uint8_t command = isWrite ? event.report[2] : 0;
    // Counted before the failure test, so the first checksum query is number 1 when its own write
    // fails.
    if (isWrite && command == protocol::kQueryChecksum) ++checksumQueries;
    if (failed && isWrite) {
      const bool allowed = command == protocol::kReset ||
                           (secondQueryAllowed && command == protocol::kQueryChecksum);
      Require(allowed, [&] {
        return At(record, i) + ": a report with command " + std::to_string(command) +
               " after a failed call";
      });
      // The allowed second query reopens normal checking, so a failure of its own write or read
      // sets failed again and then allows nothing but resets.
      if (command == protocol::kQueryChecksum) {
        failed = false;
        secondQueryAllowed = false;
        // Its own failure is judged from here on.
      }
    }
    // Only the first failure of a stretch is classified; later failures while failed stay covered
    // by it.
    if (!event.ok && !failed) {
      failed = true;
      // The write or read of the first checksum query.
      const bool inFirstChecksumQuery =
          checksumQueries == 1 &&
          (isWrite ? command == protocol::kQueryChecksum
                   : i > 0 && record.io[i - 1].report[2] == protocol::kQueryChecksum);
      secondQueryAllowed = inFirstChecksumQuery;
    }
  }
}

void CheckMessagesAndCursor(const PressRecord& record) {
  for (const ShownPrompt& shown : record.prompts)
    Require(IsOwnMessage(shown.text, shown.caption, shown.style), [&] {
      return "press " + std::to_string(record.press) + " showed a message of its own making: \"" +
             shown.text + "\" (" + shown.caption + ")";
    });
  // cursor holds the busy states in order: it must be non-empty, its first entry true and its last
  // false.
  Require(!record.cursor.empty() && record.cursor.front() && !record.cursor.back(), [&] {
    return "press " + std::to_string(record.press) +
           " did not show the busy cursor first and clear it last";
  });
}

// One line for each failed call, saying why as the handle told it, then the
// press's outcome.
void CheckDiagnostics(const PressRecord& record) {
  std::vector<std::string> reasons;
  // An unpublished press owes two such lines before the outcome.
  if (!record.published) reasons.assign(2, "no adapter is published");
  for (const IoEvent& event : record.io)
    if (!event.ok) reasons.push_back(event.failure);
  const auto& lines = record.diagnostics;
  // A press with one failed write, for example, needs exactly two lines: its reason, then the
  // "update outcome: " line.
  Require(lines.size() == reasons.size() + 1 && lines.back().starts_with("update outcome: "), [&] {
    return "press " + std::to_string(record.press) + " wrote " + std::to_string(lines.size()) +
           " diagnostic lines for " + std::to_string(reasons.size()) +
           " failed calls, or did not end them with its outcome";
  });
  for (std::size_t i = 0; i < reasons.size(); ++i)
    Require(lines[i].ends_with(": " + reasons[i]), [&] {
      return "press " + std::to_string(record.press) + ": diagnostic \"" + lines[i] +
             "\" does not give the reason \"" + reasons[i] + "\"";
    });
}

// Query, checksum and reset reports draw 62 filler bytes for bytes 3-64;
// begin-programming draws 64 and overwrites the first six; writes draw none.
void CheckFiller(const PressRecord& record, rig::ReferenceFiller& filler) {
  // An unpublished press still consumes two reports' filler, 124 bytes, with no report to compare.
  if (!record.published) {
    // The query and the reset are made up even with no adapter to send to.
    filler.Skip(2 * 62);
    return;
  }
  for (std::size_t i = 0; i < record.io.size(); ++i) {
    const IoEvent& event = record.io[i];
    if (event.kind != IoEvent::Kind::Write) continue;
    std::size_t first = 3;
    switch (event.report[2]) {
      case protocol::kWrite:
        continue;
      case protocol::kBeginProgramming:
        // The six discarded values line the sequence up with byte 7, where comparison starts.
        filler.Skip(6);
        first = 7;
        break;
      default:
        break;
    }
    // Every byte from first to the end of the report must equal the next drawn value, in order.
    for (std::size_t b = first; b < protocol::kReportSize; ++b) {
      const std::uint8_t expected = filler.Next();
      Require(event.report[b] == expected, [&] {
        return At(record, i) + ": filler byte " + std::to_string(b) + " is " +
               std::to_string(event.report[b]) + ", the sequence has " + std::to_string(expected);
      });
    }
  }
}

}  // namespace

void CheckPressInvariants(const PressRecord& record, rig::ReferenceFiller& filler) {
  CheckCounts(record);
  CheckReadsFollowTheirQuery(record);
  CheckOnlyResetsAfterAFailure(record);
  CheckMessagesAndCursor(record);
  CheckDiagnostics(record);
  // CheckFiller runs last and is the only check that changes state, advancing the filler.
  CheckFiller(record, filler);
}

}  // namespace quillon::fuzz
