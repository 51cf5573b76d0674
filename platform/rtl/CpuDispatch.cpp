/*
 * Answers whether a wide kernel form may run, combining a processor test made once with a
 * process-wide switch that may change at any time.
 */
#include "platform/rtl/CpuDispatch.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

// The variable is read once, at the first call; unset, empty or "0" leaves the switch off.
std::atomic<bool> &Forced() {
  static std::atomic<bool> forced{[] {
    const char *v = std::getenv("VELM_DEFAULT_KERNELS");
    return v && *v && std::strcmp(v, "0") != 0;
  }()};
  return forced;
}

} // namespace

bool UseAvx() {
  static const bool cpu = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
  return cpu && !Forced().load(std::memory_order_relaxed);
}

bool UseAvx2() {
  static const bool cpu = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return cpu && !Forced().load(std::memory_order_relaxed);
}

void ForceDefaultKernels(bool on) { Forced().store(on, std::memory_order_relaxed); }

bool DefaultKernelsForced() { return Forced().load(std::memory_order_relaxed); }

} // namespace plat
