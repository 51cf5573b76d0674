#pragma once
// Helpers of the numeric routines: pixel access, the floating-point fault
// guard and the status form of the Levenberg-Marquardt step.

#include "utilities/math/MathArrays.h"
#include "utilities/math/MathUtils.h"

#include <cfenv>
#include <cstddef>

namespace utilities::detail {

// Pixel i of an image of unsigned bytes or of signed 16-bit values.
inline float ReadPixel(const void *image, size_t i, bool isByte) {
  return isByte ? static_cast<const unsigned char *>(image)[i] : static_cast<const short *>(image)[i];
}

// Stores the whole number v, clamped first to at most maxValue and then to
// at least minValue (so the minimum wins where the limits cross).
inline void WritePixel(void *image, size_t i, bool isByte, double v, int maxValue, int minValue) {
  if (!(v <= maxValue))
    v = maxValue;
  if (v < minValue)
    v = minValue;
  const int iv = static_cast<int>(v);
  if (isByte)
    static_cast<unsigned char *>(image)[i] = static_cast<unsigned char>(iv);
  else
    static_cast<short *>(image)[i] = static_cast<short>(iv);
}

// True for 1, 2, 4, ...; false for 0 and every other value.
inline bool IsPowerOf2(unsigned long long n) { return n != 0 && (n & (n - 1)) == 0; }

// Floating-point traps stay masked in this process; the routines that must
// treat an invalid operation, a division by zero or an overflow as a failure
// test for them with this guard. It clears those flags for its body and
// hands the caller's flags back when it ends. Clearing and setting flags
// rewrites the whole x87 environment, slow enough to dominate a small fit,
// so either is done only when the flags actually differ.
class FPGuard {
public:
  static constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
  FPGuard() : fSavedSet(std::fetestexcept(FE_ALL_EXCEPT)) {
    std::fegetexceptflag(&fSaved, FE_ALL_EXCEPT);
    if (fSavedSet & kFaults)
      std::feclearexcept(kFaults);
  }
  ~FPGuard() {
    if (std::fetestexcept(FE_ALL_EXCEPT) != fSavedSet)
      std::fesetexceptflag(&fSaved, FE_ALL_EXCEPT);
  }
  FPGuard(const FPGuard &) = delete;
  FPGuard &operator=(const FPGuard &) = delete;
  bool Fired() const { return std::fetestexcept(kFaults) != 0; }
  // Whether a fault fired since the guard began or since the last Restart,
  // which clears it for what follows.
  bool Restart() {
    const bool fired = Fired();
    if (fired)
      std::feclearexcept(kFaults);
    return fired;
  }

private:
  int fSavedSet;
  std::fexcept_t fSaved;
};

// Closes an open Levenberg-Marquardt iteration of this thread (after a fit
// that ended outside mrqmin).
void ReleaseFitState();

// mrqmin with a status: false where mrqmin raises its silent abort (a
// singular system, a floating-point fault); the iteration is closed then.
// The fits that try many starts take this path, so that a failed start costs
// no exception.
bool MarquardtStep(float *x, float *y, float *sig, int ndata, float *a, int *ia, int ma, float **covar,
                   float **alpha, float *chisq, MathUtils::ModelFunc funcs, float *lambda, float *rchisq,
                   float *auxCurve, int auxCount, float auxScalar);

// Whether fitted gamma-variate parameters a[1..4] are finite, have a
// positive rate, a non-negative exponent and a fitted maximum in
// (0, 3 ymax].
bool GammaVariateAccepted(const float *a, float ymax);

} // namespace utilities::detail
