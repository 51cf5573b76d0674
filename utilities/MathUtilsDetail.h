#pragma once
// Work arrays of the numeric routines: owners that hand their blocks back
// through the matching releaser also when a routine leaves by an exception.

#include "utilities/MathUtils.h"

#include <cstddef>

namespace mathutils_detail {

template <class T> struct VecOps;
template <> struct VecOps<float> {
  static float *make(int32_t l, int32_t h) { return MathUtils::vector(l, h); }
  static void release(float *v, int32_t l, int32_t h) { MathUtils::free_vector(v, l, h); }
};
template <> struct VecOps<double> {
  static double *make(int32_t l, int32_t h) { return MathUtils::dvector(l, h); }
  static void release(double *v, int32_t l, int32_t h) { MathUtils::free_dvector(v, l, h); }
};
template <> struct VecOps<int> {
  static int *make(int32_t l, int32_t h) { return MathUtils::ivector(l, h); }
  static void release(int *v, int32_t l, int32_t h) { MathUtils::free_ivector(v, l, h); }
};

// A vector over [lo, hi] from the toolbox allocators.
template <class T> class WorkVector {
public:
  WorkVector(int32_t lo, int32_t hi) : fLo(lo), fHi(hi), fData(VecOps<T>::make(lo, hi)) {}
  ~WorkVector() { VecOps<T>::release(fData, fLo, fHi); }
  WorkVector(const WorkVector &) = delete;
  WorkVector &operator=(const WorkVector &) = delete;
  T *get() const { return fData; }
  T &operator[](long i) const { return fData[i]; }

private:
  int32_t fLo, fHi;
  T *fData;
};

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

} // namespace mathutils_detail
