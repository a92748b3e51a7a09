#pragma once
// A word of the user's own in an error message: 'like this'.

#include <string>
#include <string_view>

namespace quillon::text {

inline std::string Quoted(std::string_view text) {
  std::string quoted(1, '\'');
  quoted.append(text);
  quoted += '\'';
  return quoted;
}

}  // namespace quillon::text
