// The harnesses' invariant check: a failed one names its line and aborts,
// which libFuzzer reports as a crash with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void fuzz_require(bool ok, int line = __builtin_LINE()) {
  if (ok)
    return;
  fprintf(stderr, "check failed at line %d\n", line);
  abort();
}
