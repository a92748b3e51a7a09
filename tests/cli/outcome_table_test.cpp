// The outcomes and exit statuses scripts rely on: each outcome has one
// name and one status the help lists, and the manual page and README say
// the same as the program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/run_outcome.h"
#include "cli/usage.h"

namespace quillon::cli {
namespace {

std::vector<std::string> SourceLines(const char* file) {
  std::ifstream in(std::string(QUILLON_SOURCE_DIR) + "/" + file);
  EXPECT_TRUE(in) << file;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Capitalized(std::string text) {
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

std::vector<const RunOutcomeInfo*> OutcomesWith(ExitStatus status) {
  std::vector<const RunOutcomeInfo*> found;
  for (const RunOutcomeInfo& info : RunOutcomes())
    if (info.status == status) found.push_back(&info);
  return found;
}

// The cells of the Markdown table whose header row is `header`.
std::vector<std::vector<std::string>> MarkdownTable(const std::vector<std::string>& lines,
                                                    const std::string& header) {
  std::vector<std::vector<std::string>> rows;
  auto line = std::ranges::find(lines, header);
  if (line == lines.end()) return rows;
  for (line += 2; line != lines.end() && line->starts_with("|"); ++line) {
    std::vector<std::string> cells;
    std::stringstream row(line->substr(1));
    // "| a | b |": each cell between a space after one bar and one before the next.
    for (std::string cell; std::getline(row, cell, '|');)
      if (cell.size() >= 2) cells.emplace_back(cell.begin() + 1, cell.end() - 1);
    rows.push_back(cells);
  }
  return rows;
}

// The manual page's EXIT STATUS section as it reads: each status's tag and
// its paragraph, the font requests taken out.
std::vector<std::pair<std::string, std::string>> ManualExitStatuses() {
  const std::vector<std::string> lines = SourceLines("cli/quillon-cli.1.in");
  std::vector<std::pair<std::string, std::string>> items;
  auto line = std::ranges::find(lines, ".SH EXIT STATUS");
  bool tag = false;
  for (++line; line != lines.end() && !line->starts_with(".SH"); ++line) {
    if (*line == ".TP") {
      tag = true;
      continue;
    }
    std::stringstream words(line->substr(line->starts_with(".") ? line->find(' ') : 0));
    // .B and .I set their words apart; .BR and its kind join them.
    const bool joined = line->starts_with(".") && line->find(' ') == 3;
    std::string text;
    for (std::string word; words >> word;) {
      if (!text.empty() && !joined) text += ' ';
      text += word;
    }
    // \- is a minus sign, \% keeps a word from being hyphenated.
    for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
    for (std::size_t at; (at = text.find("\\%")) != std::string::npos;) text.erase(at, 2);
    if (tag) {
      items.push_back({text, ""});
      tag = false;
    } else if (!items.empty()) {
      std::string& body = items.back().second;
      if (!body.empty()) body += ' ';
      body += text;
    }
  }
  return items;
}

TEST(OutcomeTable, EveryOutcomeHasOneNameAndAStatusTheHelpLists) {
  std::set<std::string> names;
  for (const RunOutcomeInfo& info : RunOutcomes()) {
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
    EXPECT_EQ(&Describe(info.outcome), &info) << info.name;
    EXPECT_TRUE(std::ranges::any_of(ExitStatuses(), [&](const ExitStatusInfo& s) {
      return s.status == info.status;
    })) << info.name;
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(RunOutcome::kInterrupted) + 1);
  // Only a wrong command line ends without an outcome: it has no result.
  for (const ExitStatusInfo& status : ExitStatuses()) {
    EXPECT_EQ(OutcomesWith(status.status).empty(), status.status == ExitStatus::kUsage)
        << ToInt(status.status);
    char line[160];
    std::snprintf(line, sizeof line, "  %3d  %s\n", ToInt(status.status), status.meaning);
    EXPECT_NE(UsageText().find(line), std::string::npos) << line;
  }
}

TEST(OutcomeTable, NamesHowTheUpdateCommandEnded) {
  struct Row {
    UpdateResult result;
    const char* name;
    int status;
  };
  const Row rows[] = {
      {UpdateResult::kSuccess, "success", 0},
      {UpdateResult::kResetWarning, "reset-warning", 3},
      {UpdateResult::kDeviceError, "device-error", 1},
      {UpdateResult::kVerifyFailed, "device-error", 1},
      {UpdateResult::kNoUpdateNeeded, "no-update-needed", 4},
      {UpdateResult::kDifferentProduct, "different-product", 5},
      {UpdateResult::kImageRefused, "image-refused", 6},
      {UpdateResult::kDowngradeDeclined, "downgrade-declined", 4},
      {UpdateResult::kNoAdapter, "no-adapter", 7},
  };
  for (const Row& row : rows) {
    const RunOutcomeInfo& info = Describe(OutcomeOf(row.result));
    EXPECT_STREQ(info.name, row.name);
    EXPECT_EQ(ToInt(info.status), row.status) << row.name;
  }
}

TEST(OutcomeTable, ReadmeListsTheStatusesAndOutcomes) {
  const std::vector<std::string> readme = SourceLines("README.md");
  std::vector<std::vector<std::string>> statuses;
  for (const ExitStatusInfo& info : ExitStatuses())
    statuses.push_back({std::to_string(ToInt(info.status)), info.meaning});
  EXPECT_EQ(MarkdownTable(readme, "| Exit status | Meaning |"), statuses);
  std::vector<std::vector<std::string>> outcomes;
  for (const RunOutcomeInfo& info : RunOutcomes())
    outcomes.push_back({std::string("`").append(info.name).append("`"),
                        std::to_string(ToInt(info.status)), info.meaning});
  EXPECT_EQ(MarkdownTable(readme, "| Outcome | Exit status | Meaning |"), outcomes);
}

TEST(OutcomeTable, ManualPageListsTheStatusesWithTheirOutcomes) {
  std::vector<std::pair<std::string, std::string>> expected;
  for (const ExitStatusInfo& status : ExitStatuses()) {
    std::string text = Capitalized(status.meaning) + ".";
    const std::vector<const RunOutcomeInfo*> outcomes = OutcomesWith(status.status);
    if (!outcomes.empty()) text += outcomes.size() == 1 ? " --json outcome:" : " --json outcomes:";
    for (const RunOutcomeInfo* info : outcomes)
      text.append(" ").append(info->name).append(info == outcomes.back() ? "." : ",");
    expected.push_back({std::to_string(ToInt(status.status)), text});
  }
  EXPECT_EQ(ManualExitStatuses(), expected);
}

}  // namespace
}  // namespace quillon::cli
