/*
 * Splits one subcommand's arguments in a single pass. Anything not starting with "--" is an
 * operand, and each option is checked against the OptionTable as a flag or a value option. The
 * operand count is then matched against the table's named operands. Every failure is a ToolError
 * naming the option or operand concerned.
 */
#include "tools/command_line.h"

#include <algorithm>

#include "tools/tool_error.h"

namespace quillon::image_tools {
namespace {

bool Contains(const std::vector<std::string_view>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

CommandLine::CommandLine(std::span<const std::string> arguments, const OptionTable& options) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!argument.starts_with("--")) {
      operands_.push_back(argument);
      continue;
    }
    const bool isValue = Contains(options.valueOptions, argument);
    if (!isValue && !Contains(options.flags, argument))
      throw ToolError("unknown option " + argument);
    // Both sets are checked, so a repeated option is refused whichever kind it is, instead of a
    // later value silently replacing the first.
    if (values_.contains(argument) || flags_.contains(argument))
      throw ToolError(argument + " given twice");
    if (!isValue) {
      flags_.insert(argument);
      continue;
    }
    // The next argument is taken as the value even when it starts with "--": "--image-version
    // --base-version 3" gives --image-version the value "--base-version" and leaves 3 as an
    // operand.
    if (i + 1 == arguments.size()) throw ToolError(argument + " needs a value");
    values_.emplace(argument, arguments[++i]);
  }
  // The message names the first operand not given: with operands {"FLASH file", "IMAGE file"} and
  // one given, it is "missing IMAGE file".
  if (operands_.size() < options.operands.size())
    throw ToolError("missing " + std::string(options.operands[operands_.size()]));
  if (operands_.size() > options.operands.size())
    throw ToolError("unexpected operand '" + operands_[options.operands.size()] + "'");
}

const std::string& CommandLine::Value(std::string_view option) const {
  const auto found = values_.find(option);
  if (found == values_.end()) throw ToolError("missing " + std::string(option));
  return found->second;
}

}  // namespace quillon::image_tools
