#pragma once
// Process-wide state of the co-registration toolbox: the lock that
// serialises resampling with the Gauss-Newton preparation, and the scratch
// lines of the calling thread.

#include <cstddef>
#include <mutex>

namespace aligner::detail {

// Recursive: the derivative volumes are built under the lock and resample
// through the locked Transform.
std::recursive_mutex &CoregLock();

// The scratch lines of one thread, each grown to the longest length asked
// for and never shrunk until FreeScratch or the thread's end.
enum class EScratch : int { eKernel = 0, eFourier1, eFourier2, eLine1, eLine2, eColumn, eCount };
// At least n doubles; the contents are whatever the last user left.
double *Scratch(EScratch which, size_t n);
void FreeScratch();
// Bytes held by the calling thread's lines now, and the most that any one
// thread has held at once.
size_t ScratchBytes();
size_t ScratchPeakBytes();

} // namespace aligner::detail
