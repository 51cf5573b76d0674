#pragma once
// Work arrays of the numeric routines: owners that hand their blocks back
// through the matching releaser also when a routine leaves by an exception.
// Curve and Matrix are 1-based and sized later, handed back when replaced or
// destroyed, so that a unit whose construction fails releases what it took.

#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cstdint>

namespace utilities {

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

// A float matrix over [rl, rh] x [cl, ch] from the toolbox allocators.
class WorkMatrix {
public:
  WorkMatrix(int rl, int rh, int cl, int ch)
      : fRl(rl), fRh(rh), fCl(cl), fCh(ch),
        fData(MathUtils::GetMatrix(static_cast<unsigned>(rl), static_cast<unsigned>(rh),
                                   static_cast<unsigned>(cl), static_cast<unsigned>(ch))) {}
  ~WorkMatrix() {
    MathUtils::FreeMatrix(fData, static_cast<unsigned>(fRl), static_cast<unsigned>(fRh),
                          static_cast<unsigned>(fCl), static_cast<unsigned>(fCh));
  }
  WorkMatrix(const WorkMatrix &) = delete;
  WorkMatrix &operator=(const WorkMatrix &) = delete;
  float **get() const { return fData; }
  float *operator[](long i) const { return fData[i]; }

private:
  int fRl, fRh, fCl, fCh;
  float **fData;
};

// floats (or doubles) at [1, n].
template <class T> class Curve {
public:
  Curve() = default;
  ~Curve() { release(); }
  Curve(const Curve &) = delete;
  Curve &operator=(const Curve &) = delete;

  // n zeros; what was held before is released first.
  void allocate(int n) {
    release();
    fData = make(n);
    fSize = n;
    std::fill(fData + 1, fData + 1 + n, T(0));
  }
  void release() {
    if (fData)
      free(fData, fSize);
    fData = nullptr;
    fSize = 0;
  }
  T *get() const { return fData; }
  T &operator[](long i) const { return fData[i]; }
  int size() const { return fSize; }
  explicit operator bool() const { return fData != nullptr; }

private:
  static T *make(int n);
  static void free(T *p, int n);
  T *fData = nullptr;
  int fSize = 0;
};

template <> inline float *Curve<float>::make(int n) { return MathUtils::vector(1, n); }
template <> inline void Curve<float>::free(float *p, int n) { MathUtils::free_vector(p, 1, n); }
template <> inline double *Curve<double>::make(int n) { return MathUtils::dvector(1, n); }
template <> inline void Curve<double>::free(double *p, int n) { MathUtils::free_dvector(p, 1, n); }

// A rows x cols matrix at [1, rows] x [1, cols], rows one after the other.
template <class T> class Matrix {
public:
  Matrix() = default;
  ~Matrix() { release(); }
  Matrix(const Matrix &) = delete;
  Matrix &operator=(const Matrix &) = delete;

  // rows x cols zeros; what was held before is released first.
  void allocate(int rows, int cols) {
    release();
    fData = make(rows, cols);
    fRows = rows;
    fCols = cols;
    std::fill(&fData[1][1], &fData[1][1] + static_cast<long>(rows) * cols, T(0));
  }
  void release() {
    if (fData)
      free(fData, fRows, fCols);
    fData = nullptr;
    fRows = fCols = 0;
  }
  T **get() const { return fData; }
  T *operator[](long i) const { return fData[i]; }
  explicit operator bool() const { return fData != nullptr; }

private:
  static T **make(int rows, int cols);
  static void free(T **p, int rows, int cols);
  T **fData = nullptr;
  int fRows = 0, fCols = 0;
};

template <> inline float **Matrix<float>::make(int r, int c) {
  return MathUtils::GetMatrix(1, static_cast<unsigned>(r), 1, static_cast<unsigned>(c));
}
template <> inline void Matrix<float>::free(float **p, int r, int c) {
  MathUtils::FreeMatrix(p, 1, static_cast<unsigned>(r), 1, static_cast<unsigned>(c));
}
template <> inline double **Matrix<double>::make(int r, int c) {
  return MathUtils::GetDMatrix(1, static_cast<unsigned>(r), 1, static_cast<unsigned>(c));
}
template <> inline void Matrix<double>::free(double **p, int r, int c) {
  MathUtils::FreeDMatrix(p, 1, static_cast<unsigned>(r), 1, static_cast<unsigned>(c));
}

} // namespace utilities
