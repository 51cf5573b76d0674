#pragma once
// The receiving service's clock, which the main loop, the job log and the
// send jobs' times share.

#include <functional>

struct ServiceClock {
  // The time in days (the system clock unless replaced).
  static std::function<double()> Now;
};
