#pragma once
// A prompt as the user saw it, printable in test failures, and the one that
// ends every successful update.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/window_services.h"

namespace quillon::test {

struct Shown {
  std::string text;
  std::string caption;
  PromptStyle style;
  bool operator==(const Shown&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Shown& shown) {
  static const char* const kStyles[] = {"Error", "Information", "Warning", "Question", "Plain"};
  return os << '{' << testing::PrintToString(shown.text) << ", \"" << shown.caption << "\", "
            << kStyles[static_cast<int>(shown.style)] << '}';
}

inline const Shown kSuccess{"Update Success!", "OK", PromptStyle::Plain};

}  // namespace quillon::test
