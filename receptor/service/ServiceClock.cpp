/*
 * Supplies the default clock, which callers may replace.
 */
#include "receptor/service/ServiceClock.h"

#include <chrono>

std::function<double()> ServiceClock::Now = [] {
  using namespace std::chrono;
  // 43,200 s after the epoch gives 0.5.
  return duration<double>(system_clock::now().time_since_epoch()).count() / 86400.0;
};
