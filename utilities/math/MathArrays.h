#pragma once
// Owners of the toolbox's work arrays: vectors and matrices over inclusive
// index ranges from the MathUtils allocators, handed back through the
// matching releaser however their owner ends, also by an exception. An owner
// built with its ranges holds its block at once (uninitialised, as the
// allocator gives it); a member sized later starts empty and takes its block
// with allocate(), which zeroes it and releases what was held before.

#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace utilities {

namespace detail {

template <class T> struct VectorBlocks;
template <> struct VectorBlocks<float> {
  static float *Make(int32_t l, int32_t h) { return MathUtils::vector(l, h); }
  static void Free(float *v, int32_t l, int32_t h) { MathUtils::free_vector(v, l, h); }
};
template <> struct VectorBlocks<double> {
  static double *Make(int32_t l, int32_t h) { return MathUtils::dvector(l, h); }
  static void Free(double *v, int32_t l, int32_t h) { MathUtils::free_dvector(v, l, h); }
};
template <> struct VectorBlocks<int> {
  static int *Make(int32_t l, int32_t h) { return MathUtils::ivector(l, h); }
  static void Free(int *v, int32_t l, int32_t h) { MathUtils::free_ivector(v, l, h); }
};

template <class T> struct MatrixBlocks;
template <> struct MatrixBlocks<float> {
  static float **Make(unsigned rl, unsigned rh, unsigned cl, unsigned ch) {
    return MathUtils::GetMatrix(rl, rh, cl, ch);
  }
  static void Free(float **m, unsigned rl, unsigned rh, unsigned cl, unsigned ch) {
    MathUtils::FreeMatrix(m, rl, rh, cl, ch);
  }
};
template <> struct MatrixBlocks<double> {
  static double **Make(unsigned rl, unsigned rh, unsigned cl, unsigned ch) {
    return MathUtils::GetDMatrix(rl, rh, cl, ch);
  }
  static void Free(double **m, unsigned rl, unsigned rh, unsigned cl, unsigned ch) {
    MathUtils::FreeDMatrix(m, rl, rh, cl, ch);
  }
};

} // namespace detail

// A vector over [lo, hi].
template <class T> class WorkVector {
public:
  WorkVector() = default;
  WorkVector(int32_t lo, int32_t hi) : fData(detail::VectorBlocks<T>::Make(lo, hi)), fLo(lo), fHi(hi) {}
  ~WorkVector() { release(); }
  WorkVector(const WorkVector &) = delete;
  WorkVector &operator=(const WorkVector &) = delete;
  WorkVector(WorkVector &&other) noexcept { swap(other); }
  WorkVector &operator=(WorkVector &&other) noexcept {
    WorkVector(std::move(other)).swap(*this);
    return *this;
  }

  // [lo, hi] zeros; what was held before is released first, so a failed
  // allocation leaves the owner empty.
  void allocate(int32_t lo, int32_t hi) {
    release();
    fData = detail::VectorBlocks<T>::Make(lo, hi);
    fLo = lo;
    fHi = hi;
    if (hi >= lo)
      std::fill(fData + lo, fData + hi + 1, T(0));
  }
  // [1, n] zeros.
  void allocate(int32_t n) { allocate(1, n); }
  void release() {
    if (fData)
      detail::VectorBlocks<T>::Free(fData, fLo, fHi);
    fData = nullptr;
    fLo = fHi = 0;
  }
  // Hands the block to the caller, who releases it with the toolbox's
  // releaser over the same range; the owner is empty afterwards.
  T *take() {
    T *p = fData;
    fData = nullptr;
    fLo = fHi = 0;
    return p;
  }

  T *get() const { return fData; }
  T &operator[](long i) const { return fData[i]; }
  explicit operator bool() const { return fData != nullptr; }
  // Elements held: hi - lo + 1, 0 when empty.
  int size() const { return fData ? fHi - fLo + 1 : 0; }

private:
  void swap(WorkVector &other) noexcept {
    std::swap(fData, other.fData);
    std::swap(fLo, other.fLo);
    std::swap(fHi, other.fHi);
  }
  T *fData = nullptr;
  int32_t fLo = 0, fHi = 0;
};

// A matrix over [rl, rh] x [cl, ch], rows one after the other in one block.
template <class T> class WorkMatrix {
public:
  WorkMatrix() = default;
  WorkMatrix(int rl, int rh, int cl, int ch)
      : fData(detail::MatrixBlocks<T>::Make(static_cast<unsigned>(rl), static_cast<unsigned>(rh),
                                            static_cast<unsigned>(cl), static_cast<unsigned>(ch))),
        fRl(rl), fRh(rh), fCl(cl), fCh(ch) {}
  ~WorkMatrix() { release(); }
  WorkMatrix(const WorkMatrix &) = delete;
  WorkMatrix &operator=(const WorkMatrix &) = delete;
  WorkMatrix(WorkMatrix &&other) noexcept { swap(other); }
  WorkMatrix &operator=(WorkMatrix &&other) noexcept {
    WorkMatrix(std::move(other)).swap(*this);
    return *this;
  }

  // [rl, rh] x [cl, ch] zeros; what was held before is released first.
  void allocate(int rl, int rh, int cl, int ch) {
    release();
    fData = detail::MatrixBlocks<T>::Make(static_cast<unsigned>(rl), static_cast<unsigned>(rh),
                                          static_cast<unsigned>(cl), static_cast<unsigned>(ch));
    fRl = rl;
    fRh = rh;
    fCl = cl;
    fCh = ch;
    if (rh >= rl && ch >= cl)
      std::fill(&fData[rl][cl], &fData[rl][cl] + static_cast<long>(rh - rl + 1) * (ch - cl + 1), T(0));
  }
  // rows x cols zeros at [1, rows] x [1, cols].
  void allocate(int rows, int cols) { allocate(1, rows, 1, cols); }
  void release() {
    if (fData)
      detail::MatrixBlocks<T>::Free(fData, static_cast<unsigned>(fRl), static_cast<unsigned>(fRh),
                                    static_cast<unsigned>(fCl), static_cast<unsigned>(fCh));
    fData = nullptr;
    fRl = fRh = fCl = fCh = 0;
  }
  // Hands the block to the caller, who releases it with the toolbox's
  // releaser over the same ranges; the owner is empty afterwards.
  T **take() {
    T **p = fData;
    fData = nullptr;
    fRl = fRh = fCl = fCh = 0;
    return p;
  }

  T **get() const { return fData; }
  T *operator[](long i) const { return fData[i]; }
  explicit operator bool() const { return fData != nullptr; }

private:
  void swap(WorkMatrix &other) noexcept {
    std::swap(fData, other.fData);
    std::swap(fRl, other.fRl);
    std::swap(fRh, other.fRh);
    std::swap(fCl, other.fCl);
    std::swap(fCh, other.fCh);
  }
  T **fData = nullptr;
  int fRl = 0, fRh = 0, fCl = 0, fCh = 0;
};

// A 4 x 4 float matrix at [1, 4] x [1, 4], the shape of the image
// geometry's matrices.
struct WorkMatrix4 : WorkMatrix<float> {
  WorkMatrix4() : WorkMatrix(1, 4, 1, 4) {}
};

// The covariance and curvature matrices of a Levenberg-Marquardt fit of ma
// parameters, [1, ma] x [1, ma] each.
struct FitMatrices {
  FitMatrices() = default;
  explicit FitMatrices(int ma) : covar(1, ma, 1, ma), alpha(1, ma, 1, ma) {}
  // Both as zeros, for an owner that learns ma later.
  void allocate(int ma) {
    covar.allocate(ma, ma);
    alpha.allocate(ma, ma);
  }
  WorkMatrix<float> covar, alpha;
};

} // namespace utilities
