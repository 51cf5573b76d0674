#pragma once
// The recipes of the lazy matrices (Haar, Hilbert, construction and
// assignment from a lazy matrix), shared by the double and the float twins.

#include "matrixkit/TError.h"

#include <cmath>

// The code shared by the double and float lazy matrices. `Matrix` is a dense
// matrix class with row-major storage (GetMatrixArray), its counts, validity
// and the (rows, columns, tolerance, fixed) constructor.
namespace matrixkit::detail {

// The Haar bounds for 2^order rows. Orders outside 1 to 30 (a 2^order that an
// int row count cannot hold) fail the assertion check like order <= 0.
inline void HaarBounds(int order, int no_cols, int &rowUpb, int &colUpb) {
  const bool orderFits = order >= 0 && order <= 30;
  const int n = orderFits ? (1 << order) : 0;
  rowUpb = n - 1;
  colUpb = (no_cols != 0 ? no_cols : n) - 1;
  MK_ASSERT(order > 0 && order <= 30 && no_cols >= 0);
}

// The element type's own rounding is applied to every level factor, so float
// matrices get the float rounding of each level anew.
template <class Matrix, class Element> void MakeHaar(Matrix &m) {
  if (!MK_ASSERT(m.IsValid()))
    return;
  const int n = m.GetNrows();
  const int c = m.GetNcols();
  if (!MK_ASSERT(n >= c && c >= 1))
    return;

  // Rows of t are the basis vectors; t is m's transposed shape.
  Matrix t(c, n, static_cast<Element>(std::ldexp(1.0, -52)), false);
  Element *const tp = t.GetMatrixArray();
  Element f = static_cast<Element>(1.0 / std::sqrt(static_cast<double>(static_cast<Element>(n))));
  for (int j = 0; j < n; ++j)
    tp[j] = f;
  int row = 1;
  int step = n;
  while (row < c && step >= 2) {
    const int half = step / 2;
    // A block's - part is cut at the last column: for a row count that is not
    // a power of two the scheme would otherwise write past the row.
    for (long long k0 = 0; k0 < n && row < c; k0 += 2LL * half, ++row) {
      Element *const r = tp + static_cast<long long>(row) * n;
      const long long mid = k0 + half < n ? k0 + half : n;
      const long long end = k0 + 2LL * half < n ? k0 + 2LL * half : n;
      for (long long j = k0; j < mid; ++j)
        r[j] = f;
      for (long long j = mid; j < end; ++j)
        r[j] = -f;
    }
    f = static_cast<Element>(f * std::sqrt(2.0));
    step = half;
  }
  if (step <= 1 && !MK_ASSERT(row == c))
    return;
  if (n == c && !MK_ASSERT(step <= 1))
    return;

  // The rows of t become m's columns, by position whatever m's lower bounds.
  Element *const mp = m.GetMatrixArray();
  for (long long i = 0; i < n; ++i)
    for (long long j = 0; j < c; ++j)
      mp[i * c + j] = tp[j * n + i];
}

// Each value is computed in double and rounded to the element type on storing.
template <class Matrix, class Element> void MakeHilbert(Matrix &m, bool needColumns) {
  if (!MK_ASSERT(m.IsValid()))
    return;
  const int nr = m.GetNrows();
  const int nc = m.GetNcols();
  if (!MK_ASSERT(nr >= 1) || (needColumns && !MK_ASSERT(nc >= 1)))
    return;
  Element *p = m.GetMatrixArray();
  for (int i = 0; i < nr; ++i)
    for (int j = 0; j < nc; ++j)
      *p++ = static_cast<Element>(1.0 / (static_cast<double>(i + j) + 1.0));
}

// Construction from a lazy matrix: allocate its ranges zero-filled, then fill.
template <class Matrix, class Lazy> void ConstructGeneral(Matrix &m, const Lazy &lazy) {
  m.Allocate(lazy.GetRowUpb() - lazy.GetRowLwb() + 1, lazy.GetColUpb() - lazy.GetColLwb() + 1,
             lazy.GetRowLwb(), lazy.GetColLwb(), 1);
  lazy.FillIn(m);
}

template <class Matrix, class Lazy> void ConstructSym(Matrix &m, const Lazy &lazy) {
  const int n = lazy.GetRowUpb() - lazy.GetRowLwb() + 1;
  m.Allocate(n, n, lazy.GetRowLwb(), lazy.GetRowLwb(), 1);
  lazy.FillIn(m);
}

// Assignment from a lazy matrix: the bounds must already be the lazy ones.
// The bounds are compared only once the target is known to be valid.
template <class Matrix, class Lazy, class SameBounds>
void AssignChecked(Matrix &m, const Lazy &lazy, SameBounds sameBounds, const char *method) {
  if (!MK_ASSERT(m.IsValid()))
    return;
  if (!sameBounds()) {
    m.Error(method, "matrix is incompatible with the assigned Lazy matrix");
    m.Invalidate();
    return;
  }
  lazy.FillIn(m);
}

template <class Matrix, class Lazy> void AssignGeneral(Matrix &m, const Lazy &lazy, const char *method) {
  AssignChecked(
      m, lazy,
      [&] {
        return lazy.GetRowUpb() == m.GetRowUpb() && lazy.GetColUpb() == m.GetColUpb() &&
               lazy.GetRowLwb() == m.GetRowLwb() && lazy.GetColLwb() == m.GetColLwb();
      },
      method);
}

template <class Matrix, class Lazy> void AssignSym(Matrix &m, const Lazy &lazy, const char *method) {
  AssignChecked(
      m, lazy, [&] { return lazy.GetRowUpb() == m.GetRowUpb() && lazy.GetRowLwb() == m.GetRowLwb(); },
      method);
}

} // namespace matrixkit::detail
