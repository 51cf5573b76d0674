#pragma once
// The size of the primary screen's full-screen client area, for settings
// that place windows. This library has no user interface: the main program
// installs a provider that asks the windowing system; without one the size
// is 0 x 0 (headless runs, tests).

#include <functional>

struct ScreenSize {
  int width = 0;
  int height = 0;
};

using ScreenSizeProvider = std::function<ScreenSize()>;

// Installs `provider` (an empty one restores the default) and returns the previous one.
ScreenSizeProvider setScreenSizeProvider(ScreenSizeProvider provider);
ScreenSize primaryScreenSize();
