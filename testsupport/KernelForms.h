#pragma once
// Runs a test's body once with the kernels the processor picks and once with
// the default forms forced (plat::ForceDefaultKernels), so that a result held
// fixed is held for both forms of every dispatched kernel it goes through.

#include "platform/rtl/CpuDispatch.h"

#include <gtest/gtest.h>

namespace velm_test {

template <class Body> void ForEachKernelForm(Body &&body) {
  for (const bool forced : {false, true}) {
    SCOPED_TRACE(forced ? "default kernels forced" : "the processor's kernels");
    plat::ForceDefaultKernels(forced);
    body();
  }
  plat::ForceDefaultKernels(false);
}

} // namespace velm_test
