#pragma once
// Owners of the analysis unit's curves and matrices: 1-based arrays from the
// toolbox allocators, handed back when replaced or destroyed, so that a unit
// whose construction fails releases what it took.

#include "utilities/math/MathUtils.h"

#include <algorithm>

namespace ktransmap::detail {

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

} // namespace ktransmap::detail
