#pragma once
// Lazy matrices: a matrix told by its index ranges and a recipe, holding no
// elements. A real matrix of the same ranges is filled from one when it is
// constructed or assigned from it. The recipes (orthonormal Haar basis,
// Hilbert matrix) also exist as free functions that fill a matrix in place.
//
// The recipes and the bounds rules are templates on the matrix type below, so
// the single-precision lazy classes run the very same code.

#include "matrixkit/TLAObject.h"

#include <cmath>

class TMatrixD;
class TMatrixDSym;

class TMatrixDLazy : public TLAObject {
public:
  TMatrixDLazy() : fRowUpb(0), fRowLwb(0), fColUpb(0), fColLwb(0) {}
  TMatrixDLazy(int nrows, int ncols) : fRowUpb(nrows - 1), fRowLwb(0), fColUpb(ncols - 1), fColLwb(0) {}
  TMatrixDLazy(int row_lwb, int row_upb, int col_lwb, int col_upb)
      : fRowUpb(row_upb), fRowLwb(row_lwb), fColUpb(col_upb), fColLwb(col_lwb) {}
  // A fresh object part; the bounds come along, so the copy fills the same shape.
  TMatrixDLazy(const TMatrixDLazy &another)
      : TLAObject(), fRowUpb(another.fRowUpb), fRowLwb(another.fRowLwb), fColUpb(another.fColUpb),
        fColLwb(another.fColLwb) {}
  // A lazy matrix never changes after construction.
  TMatrixDLazy &operator=(const TMatrixDLazy &) { return *this; }
  ~TMatrixDLazy() override {}

  int GetRowLwb() const { return fRowLwb; }
  int GetRowUpb() const { return fRowUpb; }
  int GetColLwb() const { return fColLwb; }
  int GetColUpb() const { return fColUpb; }

  // Writes every element of m, whose shape the caller has made the lazy one.
  virtual void FillIn(TMatrixD &m) const = 0;

protected:
  int fRowUpb;
  int fRowLwb;
  int fColUpb;
  int fColLwb;
};

class TMatrixDSymLazy : public TLAObject {
public:
  TMatrixDSymLazy() : fRowUpb(0), fRowLwb(0) {}
  explicit TMatrixDSymLazy(int nrows) : fRowUpb(nrows - 1), fRowLwb(0) {}
  TMatrixDSymLazy(int row_lwb, int row_upb) : fRowUpb(row_upb), fRowLwb(row_lwb) {}
  TMatrixDSymLazy(const TMatrixDSymLazy &another)
      : TLAObject(), fRowUpb(another.fRowUpb), fRowLwb(another.fRowLwb) {}
  TMatrixDSymLazy &operator=(const TMatrixDSymLazy &) { return *this; }
  ~TMatrixDSymLazy() override {}

  int GetRowLwb() const { return fRowLwb; }
  int GetRowUpb() const { return fRowUpb; }

  virtual void FillIn(TMatrixDSym &m) const = 0;

protected:
  int fRowUpb;
  int fRowLwb;
};

class THaarMatrixD : public TMatrixDLazy {
public:
  THaarMatrixD() {}
  // 2^order rows (order 1 to 30) and no_cols columns, all 2^order when no_cols is 0.
  THaarMatrixD(int order, int no_cols);
  THaarMatrixD(const THaarMatrixD &another) : TMatrixDLazy(another) {}
  THaarMatrixD &operator=(const THaarMatrixD &) { return *this; }
  ~THaarMatrixD() override {}

  void FillIn(TMatrixD &m) const override;
};

class THilbertMatrixD : public TMatrixDLazy {
public:
  THilbertMatrixD() {}
  THilbertMatrixD(int no_rows, int no_cols);
  THilbertMatrixD(int row_lwb, int row_upb, int col_lwb, int col_upb);
  THilbertMatrixD(const THilbertMatrixD &another) : TMatrixDLazy(another) {}
  THilbertMatrixD &operator=(const THilbertMatrixD &) { return *this; }
  ~THilbertMatrixD() override {}

  void FillIn(TMatrixD &m) const override;
};

class THilbertMatrixDSym : public TMatrixDSymLazy {
public:
  THilbertMatrixDSym() {}
  explicit THilbertMatrixDSym(int no_rows);
  THilbertMatrixDSym(int row_lwb, int row_upb);
  THilbertMatrixDSym(const THilbertMatrixDSym &another) : TMatrixDSymLazy(another) {}
  THilbertMatrixDSym &operator=(const THilbertMatrixDSym &) { return *this; }
  ~THilbertMatrixDSym() override {}

  void FillIn(TMatrixDSym &m) const override;
};

// m's columns become the first columns of the orthonormal Haar basis of its row count.
void MakeHaarMat(TMatrixD &m);
// m(i, j) = 1 / (i + j + 1), i and j counted by position from 0.
void MakeHilbertMat(TMatrixD &m);
void MakeHilbertMat(TMatrixDSym &m);

// The code shared by the double and float lazy matrices. `Matrix` is a dense
// matrix class with row-major storage (GetMatrixArray), its counts, validity
// and the (rows, columns, tolerance, fixed) constructor.
namespace mklazy {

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

} // namespace mklazy
