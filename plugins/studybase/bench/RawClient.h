#pragma once
// The failure check of the benchmarks' straight calls into the client
// library: a failed call raises with the library's own text.

#include <ibase.h>

#include <stdexcept>
#include <string>

namespace studybase_bench {

[[noreturn]] inline void Fail(const ISC_STATUS *st) {
  char line[512];
  std::string m;
  const ISC_STATUS *p = st;
  while (fb_interpret(line, sizeof line, &p) > 0)
    m += std::string(line) + "\n";
  throw std::runtime_error(m);
}

} // namespace studybase_bench

// Runs the call with a fresh status vector `st` and raises when it failed.
#define CHECK(call)                                                                                          \
  do {                                                                                                       \
    ISC_STATUS_ARRAY st;                                                                                     \
    call;                                                                                                    \
    if (st[0] == 1 && st[1])                                                                                 \
      studybase_bench::Fail(st);                                                                             \
  } while (0)
