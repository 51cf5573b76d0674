/*
 * Keeps one atomic count of running loads, moved by the guards' constructors and destructors, and
 * calls the hook when it leaves or returns to zero.
 */
#include "utilities/NApplicationGlobals.h"

#include <atomic>
#include <cstdint>

namespace {

std::atomic<uint16_t> loadingCount{0};

// Swallows what the hook throws, since an exception leaving the guard's destructor would end the
// program.
void TellLoadingChanged() noexcept {
  try {
    if (const std::function<void()> &f = CurrentImageWinLoaders::onLoadingChanged())
      f();
  } catch (...) {
    // Only the commands' states are late: they follow at the next update.
  }
}

} // namespace

NApplicationGlobals *NApplicationGlobals::GetInstance() {
  static NApplicationGlobals *instance = new NApplicationGlobals();
  return instance;
}

CurrentImageWinLoaders::CurrentImageWinLoaders() {
  if (loadingCount.fetch_add(1) == 0)
    TellLoadingChanged();
}

CurrentImageWinLoaders::~CurrentImageWinLoaders() {
  // fetch_sub returns the count before the change: with two loads running, the first to end sees 2
  // and stays silent, the last sees 1.
  if (loadingCount.fetch_sub(1) == 1)
    TellLoadingChanged();
}

unsigned short CurrentImageWinLoaders::getNumberOfLoadingFrames() { return loadingCount.load(); }

std::function<void()> &CurrentImageWinLoaders::onLoadingChanged() {
  static std::function<void()> f;
  return f;
}
