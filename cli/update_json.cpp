/*
 * Builds the object that --json prints for the update command out of an UpdateReport. The
 * outcome's name and status come from Describe. The adapter is a path or null. Each shown message
 * carries its answer. The code, the failed checksum queries, the denied nodes and the error are
 * added only when present or nonzero. Messages, reportsSent and diagnostics are always present,
 * even when empty.
 */
#include "cli/json_writer.h"
#include "cli/update_report.h"
#include "text/hex.h"

namespace quillon::cli {

JsonObject UpdateJson(const UpdateReport& report) {
  const RunOutcomeInfo& info = Describe(report.outcome);
  const std::optional<UpdateOutcome>& engine = report.engine;
  JsonObject result;
  result.Add("command", "update").Add("outcome", info.name).Add("status", ToInt(info.status));
  // Needs both an engine outcome and a nonzero code; the code is written as eight hex digits.
  if (engine && engine->code) result.Add("code", text::HexValue(engine->code, 8));
  if (report.adapterPath.empty())
    result.AddNull("adapter");
  else
    result.Add("adapter", report.adapterPath);
  result.Add("normalModeRequest", report.normalModeRequest);
  result.Add("reportsSent", report.progress.sent);
  // Known once programming has started: the image decides.
  if (report.progress.sent > 0) result.Add("reportsToSend", report.progress.total);
  if (engine && engine->failedChecksumQueries > 0)
    result.Add("failedChecksumQueries", engine->failedChecksumQueries);
  std::vector<JsonObject> messages;
  for (const ShownMessage& shown : report.messages) {
    JsonObject message;
    message.Add("caption", shown.caption).Add("text", shown.text);
    // Only prompts that got an answer have one; an answer that is not Yes is written "no".
    if (shown.answer) message.Add("answer", *shown.answer == PromptAnswer::Yes ? "yes" : "no");
    messages.push_back(message);
  }
  result.Add("messages", messages);
  if (!report.deniedNodes.empty()) result.Add("deniedNodes", report.deniedNodes);
  if (!report.error.empty()) result.Add("error", report.error);
  result.Add("diagnostics", report.diagnostics);
  return result;
}

}  // namespace quillon::cli
