#pragma once
// The arguments of one subcommand: file operands, "--name value" options
// and "--name" flags.

#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::image_tools {

struct OptionTable {
  std::vector<std::string_view> valueOptions;
  std::vector<std::string_view> flags;
  // The operands the command takes, named as the usage names them.
  std::vector<std::string_view> operands;
};

class CommandLine {
 public:
  // ToolError for an unknown option, an option without its value, an option
  // given twice, or operands missing or extra.
  CommandLine(std::span<const std::string> arguments, const OptionTable& options);

  const std::string& Operand(std::size_t index) const { return operands_.at(index); }
  // ToolError when the option was not given.
  const std::string& Value(std::string_view option) const;
  bool Flag(std::string_view option) const { return flags_.contains(std::string(option)); }

 private:
  std::vector<std::string> operands_;
  std::map<std::string, std::string, std::less<>> values_;
  std::set<std::string, std::less<>> flags_;
};

}  // namespace quillon::image_tools
