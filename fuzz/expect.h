// The fuzzers' checks of what a reader promises: a broken promise names itself and stops the run,
// which libFuzzer then keeps as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace qm::fuzz {

inline void expect(bool kept, const char* promise) {
  if (kept) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

}  // namespace qm::fuzz
