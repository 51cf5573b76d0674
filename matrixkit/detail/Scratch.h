#pragma once
// What an element access hands out when its check failed and the handler
// returned: references then point at a scratch element, never into storage.

#include "matrixkit/TError.h"

namespace matrixkit::detail {

// A writable scratch element, zero at each hand-out.
template <class T> T &Scratch() {
  thread_local T scratch;
  scratch = T();
  return scratch;
}

// The failure path of an element access: fails the assertion check (with the
// caller's line) and, when the handler returns, hands out the scratch
// element. Out of line, so that the inline access stays a compare and a load.
template <class T> __attribute__((cold, noinline)) T &FailedAccess(int line) {
  TError::Assert(false, line);
  return Scratch<T>();
}

} // namespace matrixkit::detail
