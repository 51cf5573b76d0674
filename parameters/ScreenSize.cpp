/*
 * Holds one process-wide provider callback; installing another swaps it in and returns the
 * previous one.
 */
#include "parameters/ScreenSize.h"

#include <utility>

namespace {
ScreenSizeProvider gProvider;
}

ScreenSizeProvider setScreenSizeProvider(ScreenSizeProvider provider) {
  std::swap(gProvider, provider);
  return provider;
}

ScreenSize primaryScreenSize() { return gProvider ? gProvider() : ScreenSize{}; }
