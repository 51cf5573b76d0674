#include "utilities/NApplicationGlobals.h"

#include <atomic>
#include <cstdint>

namespace {

std::atomic<uint16_t> loadingCount{0};

} // namespace

NApplicationGlobals *NApplicationGlobals::GetInstance() {
  static NApplicationGlobals *instance = new NApplicationGlobals();
  return instance;
}

CurrentImageWinLoaders::CurrentImageWinLoaders() { loadingCount.fetch_add(1); }

CurrentImageWinLoaders::~CurrentImageWinLoaders() { loadingCount.fetch_sub(1); }

unsigned short CurrentImageWinLoaders::getNumberOfLoadingFrames() { return loadingCount.load(); }
