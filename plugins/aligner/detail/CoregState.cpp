#include "plugins/aligner/detail/CoregState.h"

#include <atomic>
#include <memory>

namespace aligner::detail {

namespace {

struct ThreadScratch {
  std::unique_ptr<double[]> lines[static_cast<int>(EScratch::eCount)];
  size_t sizes[static_cast<int>(EScratch::eCount)] = {};
  size_t Bytes() const {
    size_t n = 0;
    for (size_t s : sizes)
      n += s * sizeof(double);
    return n;
  }
};

thread_local ThreadScratch tScratch;
std::atomic<size_t> gPeakBytes{0};

} // namespace

std::recursive_mutex &CoregLock() {
  // Goes with the library. The module's unload ends the workers first, and a
  // lock made on the heap would be lost once the module is unmapped.
  static std::recursive_mutex lock;
  return lock;
}

double *Scratch(EScratch which, size_t n) {
  const int k = static_cast<int>(which);
  if (n > tScratch.sizes[k]) {
    tScratch.lines[k] = std::make_unique<double[]>(n);
    tScratch.sizes[k] = n;
    const size_t bytes = tScratch.Bytes();
    size_t peak = gPeakBytes.load();
    while (bytes > peak && !gPeakBytes.compare_exchange_weak(peak, bytes)) {
    }
  }
  return tScratch.lines[k].get();
}

void FreeScratch() {
  for (int k = 0; k < static_cast<int>(EScratch::eCount); ++k) {
    tScratch.lines[k].reset();
    tScratch.sizes[k] = 0;
  }
}

size_t ScratchBytes() { return tScratch.Bytes(); }

size_t ScratchPeakBytes() { return gPeakBytes.load(); }

} // namespace aligner::detail
