#pragma once
// A broken promise to the user: said on stderr, then abort() so that
// libFuzzer keeps the input that broke it.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quillon::fuzz {

[[noreturn]] inline void Violation(const std::string& what) {
  std::fprintf(stderr, "update command broke a promise: %s\n", what.c_str());
  std::abort();
}

// `describe` makes the message, only when the promise is broken.
template <typename Describe>
void Require(bool holds, Describe&& describe) {
  if (!holds) Violation(describe());
}

}  // namespace quillon::fuzz
