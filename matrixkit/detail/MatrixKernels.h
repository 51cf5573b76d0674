#pragma once
// Bodies shared by the double and the single-precision dense matrices. Each
// is written once over the element type; the classes keep their own names
// and method texts and call these. Where the float classes compute in another
// precision, the template either follows the element type or widens where
// both twins do the same thing. Only the library's sources include this;
// what the headers need inline (the lifetime) is in DenseStorage.h.

#include "matrixkit/TLAObject.h"
#include "matrixkit/TMath.h"
#include "matrixkit/TMatrixDBase.h"
#include "matrixkit/TMatrixFBase.h"
#include "matrixkit/detail/DenseStorage.h"
#include "matrixkit/detail/Support.h"
#include "matrixkit/detail/WorkBuffer.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

class TMatrixD;
class TMatrixF;

namespace matrixkit::detail {

// The dense walks need the full row-major square of elements; a cleared
// matrix keeps its counts without elements and is walked as empty.
inline bool HasDenseLayout(int nrows, int ncols, int nelems) { return nelems > 0 && nelems == nrows * ncols; }

inline void PrintOut(const std::string &text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// The element move of the storage helpers: nothing when the count is 0 or
// both pointers are equal; a block copy when either side lies on the heap;
// otherwise both lie in the same in-object store and the move runs in the
// overlap-safe direction.
template <class E>
int MoveElements(E *newp, const E *oldp, int copySize, int newSize, int oldSize, int inObjectMax) {
  if (copySize == 0 || oldp == newp)
    return 0;
  if (newSize > inObjectMax || oldSize > inObjectMax) {
    std::memcpy(newp, oldp, static_cast<size_t>(copySize) * sizeof(E));
  } else if (oldp < newp) {
    for (int i = copySize - 1; i >= 0; --i)
      newp[i] = oldp[i];
  } else {
    for (int i = 0; i < copySize; ++i)
      newp[i] = oldp[i];
  }
  return 0;
}

// ---- base-class bodies

// Visits the stored elements of a valid matrix in storage order.
template <class B, class Op> B &EachStored(B &m, Op op) {
  if (!MK_ASSERT(m.IsValid()))
    return m;
  auto *elem = m.GetMatrixArray();
  for (int i = 0; i < m.GetNoElements(); ++i)
    op(elem[i]);
  return m;
}

// Folds the stored elements of a valid matrix in storage order, from 0.
template <class T, class B, class Op> T FoldStored(const B &m, Op op) {
  if (!MK_ASSERT(m.IsValid()))
    return 0;
  const auto *elem = m.GetMatrixArray();
  T acc = 0;
  for (int i = 0; i < m.GetNoElements(); ++i)
    acc = op(acc, elem[i]);
  return acc;
}

// With "F" the data is read column by column; otherwise `count` values are
// taken in storage order.
template <class B, class T> void FillFrom(B &m, const T *data, const char *option, int count) {
  auto *elem = m.GetMatrixArray();
  const int nrows = m.GetNrows(), ncols = m.GetNcols();
  if (OptionHas(option, 'F')) {
    for (int irow = 0; irow < nrows; ++irow)
      for (int icol = 0; icol < ncols; ++icol)
        elem[irow * ncols + icol] = data[icol * nrows + irow];
  } else {
    for (int i = 0; i < count; ++i)
      elem[i] = data[i];
  }
}

template <class B, class E> void GetMatrix2Array(const B &m, E *data, const char *option) {
  if (!MK_ASSERT(m.IsValid()))
    return;
  const E *elem = m.GetMatrixArray();
  const int nrows = m.GetNrows(), ncols = m.GetNcols();
  if (OptionHas(option, 'F')) {
    for (int irow = 0; irow < nrows; ++irow)
      for (int icol = 0; icol < ncols; ++icol)
        data[icol * nrows + irow] = elem[irow * ncols + icol];
  } else if (m.GetNoElements() > 0) {
    std::memcpy(data, elem, m.GetNoElements() * sizeof(E));
  }
}

// Checks a row piece in the order the reports name them; gives the piece's
// length (n <= 0: the whole row) when it lies inside the matrix.
template <class B> bool RowPieceFits(const B &m, const char *method, int rown, int coln, int n, int &length) {
  const int arown = rown - m.GetRowLwb();
  const int acoln = coln - m.GetColLwb();
  length = (n > 0) ? n : m.GetNcols();
  if (arown >= m.GetNrows() || arown < 0) {
    m.Error(method, "row %d out of matrix range", rown);
    return false;
  }
  if (acoln >= m.GetNcols() || acoln < 0) {
    m.Error(method, "column %d out of matrix range", coln);
    return false;
  }
  if (acoln + length > m.GetNcols()) {
    m.Error(method, "row length %d out of range", length);
    return false;
  }
  return true;
}

template <class B, class E> B &InsertRow(B &m, int rown, int coln, const E *v, int n) {
  int length;
  if (!RowPieceFits(m, "InsertRow", rown, coln, n, length)) {
    m.Invalidate();
    return m;
  }
  std::memcpy(m.GetMatrixArray() + (rown - m.GetRowLwb()) * m.GetNcols() + (coln - m.GetColLwb()), v,
              length * sizeof(E));
  return m;
}

template <class B, class E> void ExtractRow(const B &m, int rown, int coln, E *v, int n) {
  int length;
  if (RowPieceFits(m, "ExtractRow", rown, coln, n, length))
    std::memcpy(v, m.GetMatrixArray() + (rown - m.GetRowLwb()) * m.GetNcols() + (coln - m.GetColLwb()),
                length * sizeof(E));
}

template <class B> bool IsSymmetric(const B &m) {
  if (!MK_ASSERT(m.IsValid()))
    return false;
  const int nrows = m.GetNrows(), ncols = m.GetNcols();
  if (nrows != ncols || m.GetRowLwb() != m.GetColLwb())
    return false;
  if (!HasDenseLayout(nrows, ncols, m.GetNoElements()))
    return true;
  const auto *elem = m.GetMatrixArray();
  for (int irow = 0; irow < nrows; ++irow)
    for (int icol = 0; icol < irow; ++icol)
      if (!(elem[irow * ncols + icol] == elem[icol * ncols + irow]))
        return false;
  return true;
}

// Every element off the diagonal, and with `unit` every element on it less 1,
// has a magnitude not above tol^2 (formed in the element type). Only a square
// matrix with equal lower bounds can pass.
template <class B> bool NearDiagonalPattern(const B &m, bool unit) {
  using E = ElemOf<const B>;
  if (m.GetNrows() != m.GetNcols() || m.GetRowLwb() != m.GetColLwb())
    return false;
  if (!HasDenseLayout(m.GetNrows(), m.GetNcols(), m.GetNoElements()))
    return true;
  const double tol2 = static_cast<E>(m.GetTol() * m.GetTol());
  const E *elem = m.GetMatrixArray();
  const int n = m.GetNcols();
  for (int irow = 0; irow < n; ++irow)
    for (int icol = 0; icol < n; ++icol) {
      const double e = elem[irow * n + icol];
      if (irow == icol && !unit)
        continue;
      const double dev = (irow == icol) ? std::fabs(e - 1.0) : std::fabs(e);
      if (!(dev <= tol2))
        return false;
    }
  return true;
}

template <class B> B &Trim(B &m) {
  using E = ElemOf<B>;
  const int nrows = m.GetNrows(), ncols = m.GetNcols();
  if (!MK_ASSERT(m.IsValid()) || !HasDenseLayout(nrows, ncols, m.GetNoElements()))
    return m;
  const E tol2 = m.GetTol() * m.GetTol();
  E *elem = m.GetMatrixArray();
  for (int i = 0; i < nrows * ncols; ++i)
    if (std::fabs(elem[i]) < tol2)
      elem[i] = 0;
  return m;
}

template <class B> B &Zero(B &m) {
  if (!MK_ASSERT(m.IsValid()))
    return m;
  if (m.GetNoElements() > 0)
    std::memset(m.GetMatrixArray(), 0, m.GetNoElements() * sizeof(ElemOf<B>));
  return m;
}

template <class B> B &Abs(B &m) {
  return EachStored(m, [](auto &e) { e = std::fabs(e); });
}

template <class B> B &Sqr(B &m) {
  return EachStored(m, [](auto &e) { e = e * e; });
}

// The root is taken in double and rounded to the element type.
template <class B> B &Sqrt(B &m) {
  using E = ElemOf<B>;
  return EachStored(m, [](E &e) { e = static_cast<E>(std::sqrt(static_cast<double>(e))); });
}

template <class B> B &UnitMatrix(B &m) {
  if (!MK_ASSERT(m.IsValid()))
    return m;
  auto *elem = m.GetMatrixArray();
  const int nelems = m.GetNoElements(), nrows = m.GetNrows(), ncols = m.GetNcols();
  if (nelems > 0)
    std::memset(elem, 0, nelems * sizeof(ElemOf<B>));
  if (!HasDenseLayout(nrows, ncols, nelems))
    return m;
  for (int i = m.GetRowLwb(); i <= m.GetRowUpb(); ++i)
    for (int j = m.GetColLwb(); j <= m.GetColUpb(); ++j)
      if (i == j)
        elem[(i - m.GetRowLwb()) * ncols + (j - m.GetColLwb())] = 1;
  return m;
}

// The product of the two vector elements is formed in the element type, its
// magnitude's root in double, rounded back before scaling.
template <class B, class V> B &NormByDiag(B &m, const V &v, const char *option) {
  using E = ElemOf<B>;
  if (!MK_ASSERT(m.IsValid()) || !MK_ASSERT(v.IsValid()))
    return m;
  const int nrows = m.GetNrows(), ncols = m.GetNcols();
  const int nMax = std::max(nrows, ncols);
  if (v.GetNoElements() < nMax) {
    m.Error("NormByDiag", "vector shorter than matrix diagonal");
    m.Invalidate();
    return m;
  }
  if (!HasDenseLayout(nrows, ncols, m.GetNoElements()))
    return m;
  const bool divide = OptionHas(option, 'D');
  const E *pv = v.GetMatrixArray();
  E *elem = m.GetMatrixArray();
  for (int irow = 0; irow < nrows; ++irow)
    for (int icol = 0; icol < ncols; ++icol) {
      const E prod = pv[irow] * pv[icol];
      const E val = static_cast<E>(std::sqrt(std::fabs(static_cast<double>(prod))));
      if (divide) {
        if (!MK_ASSERT(val != 0))
          return m;
        elem[irow * ncols + icol] /= val;
      } else {
        elem[irow * ncols + icol] *= val;
      }
    }
  return m;
}

template <class B> ElemOf<const B> RowNorm(const B &m) {
  using E = ElemOf<const B>;
  const int nelems = m.GetNoElements(), ncols = m.GetNcols();
  if (!MK_ASSERT(m.IsValid()) || !HasDenseLayout(m.GetNrows(), ncols, nelems))
    return 0;
  const E *ep = m.GetMatrixArray();
  const E *const fp = ep + nelems;
  E norm = 0;
  while (fp > ep) {
    E sum = 0;
    for (int j = 0; j < ncols; ++j)
      sum += std::fabs(*ep++);
    norm = std::max(norm, sum);
  }
  if (!MK_ASSERT(ep == fp))
    return 0;
  return norm;
}

template <class B> ElemOf<const B> ColNorm(const B &m) {
  using E = ElemOf<const B>;
  const int nelems = m.GetNoElements(), nrows = m.GetNrows(), ncols = m.GetNcols();
  if (!MK_ASSERT(m.IsValid()) || !HasDenseLayout(nrows, ncols, nelems))
    return 0;
  const E *elem = m.GetMatrixArray();
  // The column sums side by side, row by row: each in its own order, with
  // the rows read as they lie.
  WorkBuffer<E> store(ncols);
  E *sums = store.Get();
  std::fill(sums, sums + ncols, E(0));
  int visited = 0;
  for (int i = 0; i < nrows; ++i, visited += ncols)
    for (int j = 0; j < ncols; ++j)
      sums[j] += std::fabs(elem[i * ncols + j]);
  E norm = 0;
  for (int j = 0; j < ncols; ++j)
    norm = std::max(norm, sums[j]);
  if (!MK_ASSERT(visited == nelems))
    return 0;
  return norm;
}

template <class B> ElemOf<const B> E2Norm(const B &m) {
  using E = ElemOf<const B>;
  return FoldStored<E>(m, [](E s, E e) { return s + e * e; });
}

template <class B> int NonZeros(const B &m) {
  return FoldStored<int>(m, [](int n, auto e) { return e != 0 ? n + 1 : n; });
}

template <class B> ElemOf<const B> Sum(const B &m) {
  using E = ElemOf<const B>;
  return FoldStored<E>(m, [](E s, E e) { return s + e; });
}

template <class B> ElemOf<const B> Min(const B &m) {
  if (!MK_ASSERT(m.IsValid()) || m.GetNoElements() <= 0)
    return 0;
  const auto *elem = m.GetMatrixArray();
  return elem[TMath::LocMin(m.GetNoElements(), elem)];
}

template <class B> ElemOf<const B> Max(const B &m) {
  if (!MK_ASSERT(m.IsValid()) || m.GetNoElements() <= 0)
    return 0;
  const auto *elem = m.GetMatrixArray();
  return elem[TMath::LocMax(m.GetNoElements(), elem)];
}

template <class B, class A> B &Apply(B &m, const A &action) {
  return EachStored(m, [&action](auto &e) { action.Operate(e); });
}

template <class B, class A> B &ApplyPositional(B &m, const A &action) {
  if (!MK_ASSERT(m.IsValid()))
    return m;
  const int nrows = m.GetNrows(), ncols = m.GetNcols(), rowLwb = m.GetRowLwb(), colLwb = m.GetColLwb();
  int visited = 0;
  if (HasDenseLayout(nrows, ncols, m.GetNoElements())) {
    auto *ep = m.GetMatrixArray();
    for (action.fCurRow = rowLwb; action.fCurRow < rowLwb + nrows; ++action.fCurRow)
      for (action.fCurCol = colLwb; action.fCurCol < colLwb + ncols; ++action.fCurCol, ++visited)
        action.Operate(ep[visited]);
  }
  MK_ASSERT(visited == m.GetNoElements());
  return m;
}

// Scale and shift are formed in the element type, the draw in double, and
// the value rounded to the element type; the draws are those of Drand, so
// matrices of either precision follow one sequence from one seed.
template <class B, class E> B &Randomize(B &m, E alpha, E beta, double &seed) {
  if (!MK_ASSERT(m.IsValid()))
    return m;
  const E scaleE = beta - alpha;
  E *elem = m.GetMatrixArray();
  const int nelems = m.GetNoElements();
  if (scaleE == 0) {
    // An empty range gives its one value; the seed still advances per element.
    for (int i = 0; i < nelems; ++i) {
      Drand(seed);
      elem[i] = alpha;
    }
    return m;
  }
  const double scale = scaleE;
  const double shift = static_cast<E>(alpha / scaleE);
  for (int i = 0; i < nelems; ++i)
    elem[i] = static_cast<E>(scale * (Drand(seed) + shift));
  return m;
}

template <class B, class Test> bool AllStored(const B &m, Test test) {
  if (!MK_ASSERT(m.IsValid()))
    return false;
  const auto *elem = m.GetMatrixArray();
  for (int i = 0; i < m.GetNoElements(); ++i)
    if (!test(elem[i]))
      return false;
  return true;
}

// The dialog text of Print: a heading made from `heading` (row count, column
// count, name), then blocks of `columns` columns.
template <class B> void Print(const B &m, const char *heading, const char *name, int columns) {
  if (!m.IsValid()) {
    m.Error("Print", "Matrix is invalid");
    return;
  }
  // A block must hold at least one column, or the walk would never advance.
  const int width = std::max(columns, 1);
  std::string text = plat::Format(heading, m.GetNrows(), m.GetNcols(), name ? name : "");
  const std::string rule(66, '-');
  const int colUpb = m.GetColUpb();
  for (int first = m.GetColLwb(); first <= colUpb; first += width) {
    const int last = std::min(first + width - 1, colUpb);
    text += "\n\n     |";
    for (int j = first; j <= last; ++j)
      text += plat::Format("   %6d  |", j);
    text += plat::Format("\n%s\n", rule.c_str());
    for (int i = m.GetRowLwb(); i <= m.GetRowUpb(); ++i) {
      text += plat::Format("%4d |", i);
      for (int j = first; j <= last; ++j)
        text += plat::Format("%11.4g ", static_cast<double>(m(i, j)));
      text += "\n";
    }
    if (last == colUpb)
      break; // keeps the index from overflowing at the top of the int range
  }
  text += "\n";
  TLAObject::ShowMessage(text);
}

// ---- free functions of the bases

// What is wrong with the window [row_lwb, row_upb] x [col_lwb, col_upb] of m,
// in the order the reports name it; null when it lies inside the matrix.
template <class B> const char *WindowProblem(const B &m, int row_lwb, int row_upb, int col_lwb, int col_upb) {
  if (row_lwb < m.GetRowLwb() || row_lwb > m.GetRowUpb())
    return "row_lwb out of bounds";
  if (col_lwb < m.GetColLwb() || col_lwb > m.GetColUpb())
    return "col_lwb out of bounds";
  if (row_upb < m.GetRowLwb() || row_upb > m.GetRowUpb())
    return "row_upb out of bounds";
  if (col_upb < m.GetColLwb() || col_upb > m.GetColUpb())
    return "col_upb out of bounds";
  if (row_upb < row_lwb || col_upb < col_lwb)
    return "row_upb < row_lwb || col_upb < col_lwb";
  return nullptr;
}

template <class B1, class B2> bool SameShape(const B1 &m1, const B2 &m2) {
  return m1.GetNrows() == m2.GetNrows() && m1.GetNcols() == m2.GetNcols() &&
         m1.GetRowLwb() == m2.GetRowLwb() && m1.GetColLwb() == m2.GetColLwb();
}

// `invalid1` and `invalid2` are the reports of an invalid first or second matrix.
template <class B1, class B2>
bool Compatible(const B1 &m1, const B2 &m2, int verbose, const char *invalid1, const char *invalid2) {
  if (!m1.IsValid()) {
    if (verbose)
      TError::Error("AreCompatible", "%s", invalid1);
    return false;
  }
  if (!m2.IsValid()) {
    if (verbose)
      TError::Error("AreCompatible", "%s", invalid2);
    return false;
  }
  if (!SameShape(m1, m2)) {
    if (verbose)
      TError::Error("AreCompatible", "matrices 1 and 2 not compatible");
    return false;
  }
  return true;
}

template <class B> bool BytewiseEqual(const B &m1, const B &m2) {
  if (!m1.IsValid() || !m2.IsValid() || !SameShape(m1, m2))
    return false;
  if (m1.GetNoElements() != m2.GetNoElements())
    return false;
  if (m1.GetNoElements() == 0)
    return true;
  return std::memcmp(m1.GetMatrixArray(), m2.GetMatrixArray(),
                     m1.GetNoElements() * sizeof(ElemOf<const B>)) == 0;
}

template <class B> ElemOf<const B> E2Norm(const B &m1, const B &m2) {
  using E = ElemOf<const B>;
  if (!m1.IsValid() || !m2.IsValid() || !SameShape(m1, m2) || m1.GetNoElements() != m2.GetNoElements()) {
    TError::Error("E2Norm", "matrices not compatible");
    return -1;
  }
  const E *p1 = m1.GetMatrixArray();
  const E *p2 = m2.GetMatrixArray();
  E sum = 0;
  for (int i = 0; i < m1.GetNoElements(); ++i) {
    const E d = p1[i] - p2[i];
    sum += d * d;
  }
  return sum;
}

// Figures are kept in the element type and printed widened; the final ratio
// is taken in double.
template <class B> void CompareMatrices(const B &m1, const B &m2, bool compatible, const char *method) {
  using E = ElemOf<const B>;
  if (!compatible) {
    TError::Error(method, "matrices are incompatible");
    return;
  }
  std::string out = "\n\nComparison of two TMatrices:\n";
  E norm1 = 0, norm2 = 0, ndiff = 0;
  int imax = 0, jmax = 0;
  E difmax = -1;
  for (int i = m1.GetRowLwb(); i <= m1.GetRowUpb(); ++i)
    for (int j = m1.GetColLwb(); j <= m1.GetColUpb(); ++j) {
      const E mv1 = m1(i, j);
      const E mv2 = m2(i, j);
      const E diff = std::fabs(mv1 - mv2);
      if (diff > difmax) {
        difmax = diff;
        imax = i;
        jmax = j;
      }
      norm1 += std::fabs(mv1);
      norm2 += std::fabs(mv2);
      ndiff += diff;
    }
  const bool any = m1.GetNrows() > 0 && m1.GetNcols() > 0;
  const E e1 = any ? m1(imax, jmax) : E(0);
  const E e2 = any ? m2(imax, jmax) : E(0);
  const E relative = (e2 - e1) / std::max(std::fabs(e1 + e2) / E(2), E(1e-7));
  const double ratio = ndiff / std::max(std::sqrt(static_cast<double>(norm1 * norm2)), 1e-7);
  out += plat::Format("\nMaximal discrepancy    \t\t%g", static_cast<double>(difmax));
  out += plat::Format("\n   occured at the point\t\t(%d,%d)", imax, jmax);
  out += plat::Format("\n Matrix 1 element is    \t\t%g", static_cast<double>(e1));
  out += plat::Format("\n Matrix 2 element is    \t\t%g", static_cast<double>(e2));
  out += plat::Format("\n Absolute error v2[i]-v1[i]\t\t%g", static_cast<double>(e2 - e1));
  out += plat::Format("\n Relative error\t\t\t\t%g\n", static_cast<double>(relative));
  out += plat::Format("\n||Matrix 1||   \t\t\t%g", static_cast<double>(norm1));
  out += plat::Format("\n||Matrix 2||   \t\t\t%g", static_cast<double>(norm2));
  out += plat::Format("\n||Matrix1-Matrix2||\t\t\t\t%g", static_cast<double>(ndiff));
  out += plat::Format("\n||Matrix1-Matrix2||/sqrt(||Matrix1|| ||Matrix2||)\t%g\n\n", ratio);
  PrintOut(out);
}

// Largest deviation over all elements, by row and column index; the first of
// equal maxima wins. Then the verdict, with the report in verbose mode.
template <class E, class B, class Deviation>
bool VerifyDeviation(const B &m, Deviation dev, E shown2, bool fixedShown2, const B *m2, int verbose,
                     E max_dev, const char *method) {
  E maxDev = 0;
  int imax = 0, jmax = 0;
  for (int i = m.GetRowLwb(); i <= m.GetRowUpb(); ++i)
    for (int j = m.GetColLwb(); j <= m.GetColUpb(); ++j) {
      const E d = dev(i, j);
      if (d > maxDev) {
        maxDev = d;
        imax = i;
        jmax = j;
      }
    }
  if (maxDev == 0)
    return true;
  if (verbose) {
    const E other = fixedShown2 ? shown2 : (*m2)(imax, jmax);
    PrintOut(plat::Format("Largest dev for (%d,%d); dev = |%g - %g| = %g\n", imax, jmax,
                          static_cast<double>(m(imax, jmax)), static_cast<double>(other),
                          static_cast<double>(maxDev)));
    if (maxDev > max_dev)
      TError::Error(method, "Deviation > %g\n", static_cast<double>(max_dev));
  }
  return !(maxDev > max_dev);
}

template <class B, class E> bool VerifyMatrixValue(const B &m, E value, int verbose, E max_dev) {
  if (!MK_ASSERT(m.IsValid()))
    return false;
  return VerifyDeviation<E>(
      m, [&](int i, int j) { return static_cast<E>(std::fabs(m(i, j) - value)); }, value, true, &m, verbose,
      max_dev, "VerifyElementValue");
}

// The walk of VerifyMatrixIdentity, once the operands have been accepted.
template <class B, class E> bool VerifyIdentityWalk(const B &m1, const B &m2, int verbose, E max_dev) {
  return VerifyDeviation<E>(
      m1, [&](int i, int j) { return static_cast<E>(std::fabs(m1(i, j) - m2(i, j))); }, E(0), false, &m2,
      verbose, max_dev, "VerifyMatrixValue");
}

// ---- free operators of any dense kind

// a + b, a - b, a * val: a copy of a, updated in place (b a matrix or a scalar).
template <class M, class T> M CopyPlus(const M &a, const T &b) {
  M target(a);
  target += b;
  return target;
}

template <class M, class T> M CopyMinus(const M &a, const T &b) {
  M target(a);
  target -= b;
  return target;
}

template <class M, class T> M CopyTimes(const M &a, T val) {
  M target(a);
  target *= val;
  return target;
}

// val - a: a - val, copied and negated.
template <class M, class T> M ScalarMinus(T val, const M &a) {
  M tmp(a);
  tmp -= val;
  M target(tmp);
  target *= T(-1);
  return target;
}

// ---- general-matrix bodies

// Method texts and constants that differ between the general twins.
template <class M> struct DenseTraits;

// Everything else of the general matrix M with element type E; a friend of
// both general classes, as its storage part is.
template <class M, class E> struct DenseKernels : DenseStorage<M, E> {
  using Storage = DenseStorage<M, E>;
  using Storage::Delete;
  using Storage::ForgetShape;
  using Storage::kSizeMax;
  using Storage::New;

  // Assignment from the twin of the other precision: each element and the
  // tolerance converted to this matrix's type.
  template <class S> static M &AssignConverted(M &m, const S &source, const char *method) {
    if (!::AreCompatible(m, source) || m.fNelems != source.GetNoElements()) {
      m.Error(method, "matrices not compatible");
      m.Invalidate();
      return m;
    }
    m.TLAObject::operator=(source);
    const auto *sp = source.GetMatrixArray();
    for (int i = 0; i < m.fNelems; ++i)
      m.fMatrixArray[i] = static_cast<E>(sp[i]);
    if (!m.TestBit(TLAObject::kTolFixed))
      m.fTol = static_cast<decltype(m.fTol)>(source.GetTol());
    return m;
  }

  // The converting constructor's body.
  template <class S> static void ConstructConverted(M &m, const S &source) {
    if (!MK_ASSERT(source.IsValid())) {
      ForgetShape(m);
      return;
    }
    m.Allocate(source.GetNrows(), source.GetNcols(), source.GetRowLwb(), source.GetColLwb());
    m = source;
    m.fTol = static_cast<decltype(m.fTol)>(source.GetTol());
  }

  // Inverts a copy of `source` with the smallest normal tolerance of the
  // element type put in for the call, so only a pivot below it counts as zero.
  template <class S> static void InvertedCopy(M &m, const S &source) {
    m.Allocate(source.GetNrows(), source.GetNcols(), source.GetRowLwb(), source.GetColLwb(), 1);
    m = source;
    const auto oldTol = m.SetTol(DenseTraits<M>::kInvertTol);
    m.Invert();
    m.SetTol(oldTol);
  }

  static void Creator1(M &m, typename M::EMatrixCreatorsOp1 op, const M &prototype) {
    if (!MK_ASSERT(&m != &prototype))
      return;
    m.Invalidate();
    if (!MK_ASSERT(prototype.IsValid()))
      return;
    const M &p = prototype;
    switch (static_cast<unsigned>(op)) {
    case M::kZero:
      m.Allocate(p.GetNrows(), p.GetNcols(), p.GetRowLwb(), p.GetColLwb(), 1);
      break;
    case M::kUnit:
      m.Allocate(p.GetNrows(), p.GetNcols(), p.GetRowLwb(), p.GetColLwb(), 1);
      m.UnitMatrix();
      break;
    case M::kTransposed:
      m.Allocate(p.GetNcols(), p.GetNrows(), p.GetColLwb(), p.GetRowLwb(), 0);
      m.Transpose(p);
      break;
    case M::kInverted:
      InvertedCopy(m, p);
      break;
    case M::kAtA:
      m.AtMultB(p, p, 1);
      break;
    default:
      m.Error(DenseTraits<M>::kCreator1, "operation %d not yet implemented", static_cast<int>(op));
      break;
    }
  }

  static void Creator2(M &m, const M &a, typename M::EMatrixCreatorsOp2 op, const M &b) {
    m.Invalidate();
    if (!MK_ASSERT(a.IsValid()) || !MK_ASSERT(b.IsValid()))
      return;
    switch (static_cast<unsigned>(op)) {
    case M::kMult:
      m.AMultB(a, b, 1);
      break;
    case M::kTransposeMult:
      m.AtMultB(a, b, 1);
      break;
    case M::kInvMult:
      InvertedCopy(m, a);
      m *= b;
      break;
    case M::kMultTranspose:
      m.AMultBt(a, b, 1);
      break;
    case M::kPlus:
      m.Allocate(a.GetNrows(), a.GetNcols(), a.GetRowLwb(), a.GetColLwb(), 1);
      m = a;
      AddElements(m, b, 1, DenseTraits<M>::kPlusEq);
      break;
    case M::kMinus:
      m.Allocate(a.GetNrows(), a.GetNcols(), a.GetRowLwb(), a.GetColLwb(), 1);
      m = a;
      AddElements(m, b, -1, DenseTraits<M>::kMinusEq);
      break;
    default:
      m.Error(DenseTraits<M>::kCreator2, "operation %d not yet implemented", static_cast<int>(op));
      break;
    }
  }

  static void AddElements(M &m, const M &b, E sign, const char *method) {
    if (!::AreCompatible(m, b) || m.fNelems != b.fNelems) {
      m.Error(method, "matrices not compatible");
      m.Invalidate();
      return;
    }
    const E *bp = b.fMatrixArray;
    for (int i = 0; i < m.fNelems; ++i)
      m.fMatrixArray[i] += sign * bp[i];
  }

  // ---- storage

  static M &Use(M &m, int row_lwb, int row_upb, int col_lwb, int col_upb, E *data) {
    if (row_upb < row_lwb) {
      m.Error("Use", "row_upb=%d < row_lwb=%d", row_upb, row_lwb);
      m.Invalidate();
      return m;
    }
    if (col_upb < col_lwb) {
      m.Error("Use", "col_upb=%d < col_lwb=%d", col_upb, col_lwb);
      m.Invalidate();
      return m;
    }
    m.Clear();
    m.fNrows = row_upb - row_lwb + 1;
    m.fNcols = col_upb - col_lwb + 1;
    m.fRowLwb = row_lwb;
    m.fColLwb = col_lwb;
    m.fNelems = m.fNrows * m.fNcols;
    m.fMatrixArray = data;
    m.fIsOwner = false;
    return m;
  }

  static M &Use(M &m, M &a) {
    if (!MK_ASSERT(a.IsValid()))
      return m;
    return Use(m, a.GetRowLwb(), a.GetRowUpb(), a.GetColLwb(), a.GetColUpb(), a.GetMatrixArray());
  }

  static M &Clear(M &m) {
    if (m.fIsOwner)
      Delete(m.fNelems, m.fMatrixArray);
    else
      m.fMatrixArray = nullptr;
    m.fNelems = 0;
    return m;
  }

  // Copies every old element whose (row, column) index lies in both the old
  // and the new index ranges; all other new elements are 0. `oldData` may be
  // the same in-object store as `newData`, so the kept block is taken aside first.
  static void CopyKeptBlock(E *newData, int nrows, int ncols, int rowLwb, int colLwb, const E *oldData,
                            int oldNrows, int oldNcols, int oldRowLwb, int oldColLwb, int oldNelems,
                            bool shared) {
    E aside[kSizeMax];
    if (shared) {
      std::memcpy(aside, oldData, oldNelems * sizeof(E));
      oldData = aside;
    }
    std::memset(newData, 0, static_cast<size_t>(nrows) * ncols * sizeof(E));
    const int rowFirst = std::max(rowLwb, oldRowLwb);
    const int rowLast = std::min(rowLwb + nrows, oldRowLwb + oldNrows) - 1;
    const int colFirst = std::max(colLwb, oldColLwb);
    const int colLast = std::min(colLwb + ncols, oldColLwb + oldNcols) - 1;
    if (rowLast < rowFirst || colLast < colFirst)
      return;
    const size_t rowBytes = static_cast<size_t>(colLast - colFirst + 1) * sizeof(E);
    for (int i = rowFirst; i <= rowLast; ++i)
      std::memcpy(newData + (i - rowLwb) * ncols + (colFirst - colLwb),
                  oldData + (i - oldRowLwb) * oldNcols + (colFirst - oldColLwb), rowBytes);
  }

  // The two resizing forms differ only in how the kept block is found: by
  // position from the lower bounds (counts only), or by (row, column) index.
  static void Reshape(M &m, int nrows, int ncols, int row_lwb, int col_lwb, bool byIndex,
                      const char *method) {
    if (!MK_ASSERT(m.IsValid()))
      return;
    if (!m.fIsOwner) {
      m.Error(method, "Not owner of data array,cannot resize");
      m.Invalidate();
      return;
    }
    if (m.fNelems < 1) {
      m.Allocate(nrows, ncols, row_lwb, col_lwb, 1);
      return;
    }
    if (nrows == m.fNrows && ncols == m.fNcols &&
        (!byIndex || (row_lwb == m.fRowLwb && col_lwb == m.fColLwb)))
      return;
    if ((nrows == 0 || ncols == 0) && nrows >= 0 && ncols >= 0) {
      m.fNrows = nrows;
      m.fNcols = ncols;
      if (byIndex) {
        m.fRowLwb = row_lwb;
        m.fColLwb = col_lwb;
      }
      m.Clear();
      return;
    }
    E *const oldData = m.fMatrixArray;
    const int oldNelems = m.fNelems, oldNrows = m.fNrows, oldNcols = m.fNcols;
    const int oldRowLwb = byIndex ? m.fRowLwb : 0, oldColLwb = byIndex ? m.fColLwb : 0;
    m.Allocate(nrows, ncols, row_lwb, col_lwb, 0);
    if (!MK_ASSERT(m.IsValid()))
      return;
    CopyKeptBlock(m.fMatrixArray, m.fNrows, m.fNcols, m.fRowLwb, m.fColLwb, oldData, oldNrows, oldNcols,
                  oldRowLwb, oldColLwb, oldNelems, oldData == m.fMatrixArray);
    if (oldNelems > kSizeMax)
      delete[] oldData;
  }

  template <class TargetBase>
  static TargetBase &GetSub(const M &m, int row_lwb, int row_upb, int col_lwb, int col_upb,
                            TargetBase &target, const char *option) {
    if (!MK_ASSERT(m.IsValid()))
      return target;
    if (const char *problem = WindowProblem(m, row_lwb, row_upb, col_lwb, col_upb)) {
      m.Error("GetSub", "%s", problem);
      target.Invalidate();
      return target;
    }
    const int nrows_sub = row_upb - row_lwb + 1;
    const int ncols_sub = col_upb - col_lwb + 1;
    const bool shift = OptionHas(option, 'S');
    const int row_lwb_sub = shift ? 0 : row_lwb;
    const int col_lwb_sub = shift ? 0 : col_lwb;
    target.ResizeTo(row_lwb_sub, row_lwb_sub + nrows_sub - 1, col_lwb_sub, col_lwb_sub + ncols_sub - 1, -1);
    // A target that refused the new shape has no room for the window.
    if (!target.IsValid() || target.GetNrows() != nrows_sub || target.GetNcols() != ncols_sub ||
        target.GetRowLwb() != row_lwb_sub || target.GetColLwb() != col_lwb_sub)
      return target;
    if (target.GetRowIndexArray() && target.GetColIndexArray()) {
      for (int irow = 0; irow < nrows_sub; ++irow)
        for (int icol = 0; icol < ncols_sub; ++icol)
          target(irow + row_lwb_sub, icol + col_lwb_sub) = m(row_lwb + irow, col_lwb + icol);
    } else {
      const E *ap = m.fMatrixArray + (row_lwb - m.fRowLwb) * m.fNcols + (col_lwb - m.fColLwb);
      E *bp = target.GetMatrixArray();
      for (int irow = 0; irow < nrows_sub; ++irow) {
        std::memcpy(bp, ap, ncols_sub * sizeof(E));
        ap += m.fNcols;
        bp += ncols_sub;
      }
    }
    return target;
  }

  template <class SourceBase> static M &SetSub(M &m, int row_lwb, int col_lwb, const SourceBase &source) {
    if (!MK_ASSERT(m.IsValid()) || !MK_ASSERT(source.IsValid()))
      return m;
    const char *problem = nullptr;
    if (row_lwb < m.fRowLwb || row_lwb > m.GetRowUpb())
      problem = "row_lwb outof bounds";
    else if (col_lwb < m.fColLwb || col_lwb > m.GetColUpb())
      problem = "col_lwb outof bounds";
    else if (row_lwb + source.GetNrows() > m.fRowLwb + m.fNrows ||
             col_lwb + source.GetNcols() > m.fColLwb + m.fNcols)
      problem = "source matrix too large";
    if (problem) {
      m.Error("SetSub", "%s", problem);
      m.Invalidate();
      return m;
    }
    const int nRows_source = source.GetNrows();
    const int nCols_source = source.GetNcols();
    if (source.GetRowIndexArray() && source.GetColIndexArray()) {
      const int rowlwb_s = source.GetRowLwb();
      const int collwb_s = source.GetColLwb();
      for (int irow = 0; irow < nRows_source; ++irow)
        for (int icol = 0; icol < nCols_source; ++icol)
          m(row_lwb + irow, col_lwb + icol) = source(rowlwb_s + irow, collwb_s + icol);
    } else if (source.GetNoElements() > 0) {
      const E *bp = source.GetMatrixArray();
      E *ap = m.fMatrixArray + (row_lwb - m.fRowLwb) * m.fNcols + (col_lwb - m.fColLwb);
      for (int irow = 0; irow < nRows_source; ++irow) {
        std::memmove(ap, bp, nCols_source * sizeof(E));
        bp += nCols_source;
        ap += m.fNcols;
      }
    }
    return m;
  }

  static M &Fill(M &m, E val) {
    if (!MK_ASSERT(m.IsValid()))
      return m;
    std::fill(m.fMatrixArray, m.fMatrixArray + m.fNelems, val);
    return m;
  }

  // ---- products

  // Shape and aliasing checks shared by the three products; true when the
  // product may be written into the target (set up first when `constr`).
  template <class A, class Bm>
  static bool PrepareProduct(M &t, const A &a, const Bm &b, int constr, const char *method, bool shapeOk,
                             int nrows, int ncols, int rowLwb, int colLwb) {
    if (!MK_ASSERT(a.IsValid()) || !MK_ASSERT(b.IsValid()))
      return false;
    if (!shapeOk) {
      t.Error(method, "A rows and B columns incompatible");
      t.Invalidate();
      return false;
    }
    if (static_cast<const void *>(&t) == static_cast<const void *>(&a)) {
      t.Error(method, "this == &a");
      t.Invalidate();
      return false;
    }
    if (static_cast<const void *>(&t) == static_cast<const void *>(&b)) {
      t.Error(method, "this == &b");
      t.Invalidate();
      return false;
    }
    if (constr) {
      t.Clear();
      t.Allocate(nrows, ncols, rowLwb, colLwb, 1);
      return t.IsValid();
    }
    // The target must already hold the result's element count: checked before anything is written.
    return MK_ASSERT(t.GetNoElements() == nrows * ncols && t.GetNrows() == nrows);
  }

  // Row i of the result accumulates A(i,k) * B(k,.) for k ascending: each
  // element's sum runs over k in order, from 0. A(i,k) is read at
  // ap[i * rowStride + k * colStride], so the same walk serves A and A^T.
  static void Accumulate(E *cp, const E *ap, int rowStride, int colStride, int nrows, int nk, const E *bp,
                         int nb) {
    for (int i = 0; i < nrows; ++i, cp += nb) {
      for (int j = 0; j < nb; ++j)
        cp[j] = 0;
      for (int k = 0; k < nk; ++k) {
        const E aik = ap[i * rowStride + k * colStride];
        const E *brow = bp + k * nb;
        for (int j = 0; j < nb; ++j)
          cp[j] += aik * brow[j];
      }
    }
  }

  static void AMultB(M &t, const M &a, const M &b, int constr) {
    if (!PrepareProduct(t, a, b, constr, "AMultB",
                        a.GetNcols() == b.GetNrows() && a.GetColLwb() == b.GetRowLwb(), a.GetNrows(),
                        b.GetNcols(), a.GetRowLwb(), b.GetColLwb()))
      return;
    const int na = a.GetNcols();
    Accumulate(t.fMatrixArray, a.GetMatrixArray(), na, 1, a.GetNrows(), na, b.GetMatrixArray(), b.GetNcols());
  }

  static void AtMultB(M &t, const M &a, const M &b, int constr) {
    if (!PrepareProduct(t, a, b, constr, "AtMultB",
                        a.GetNrows() == b.GetNrows() && a.GetRowLwb() == b.GetRowLwb(), a.GetNcols(),
                        b.GetNcols(), a.GetColLwb(), b.GetColLwb()))
      return;
    const int na = a.GetNcols();
    Accumulate(t.fMatrixArray, a.GetMatrixArray(), 1, na, na, a.GetNrows(), b.GetMatrixArray(), b.GetNcols());
  }

  static void AMultBt(M &t, const M &a, const M &b, int constr) {
    if (!PrepareProduct(t, a, b, constr, "AMultBt",
                        a.GetNcols() == b.GetNcols() && a.GetColLwb() == b.GetColLwb(), a.GetNrows(),
                        b.GetNrows(), a.GetRowLwb(), b.GetRowLwb()))
      return;
    const int nk = a.GetNcols(), nb = b.GetNrows();
    const E *ap = a.GetMatrixArray(), *bp = b.GetMatrixArray();
    E *cp = t.fMatrixArray;
    for (int i = 0; i < a.GetNrows(); ++i)
      for (int j = 0; j < nb; ++j) {
        E sum = 0;
        for (int k = 0; k < nk; ++k)
          sum += ap[i * nk + k] * bp[j * nk + k];
        *cp++ = sum;
      }
  }

  // ---- in-place arithmetic

  template <class Op> static M &EachElement(M &m, Op op) {
    if (MK_ASSERT(m.IsValid()))
      for (int i = 0; i < m.fNelems; ++i)
        op(m.fMatrixArray[i]);
    return m;
  }

  static M &MultInPlace(M &m, const M &source) {
    if (!MK_ASSERT(m.IsValid()) || !MK_ASSERT(source.IsValid()))
      return m;
    const int ncols = m.fNcols;
    if (ncols != source.GetNrows() || m.fColLwb != source.GetRowLwb() || ncols != source.GetNcols() ||
        m.fColLwb != source.GetColLwb()) {
      m.Error(DenseTraits<M>::kMultEq, "source matrix has wrong shape");
      m.Invalidate();
      return m;
    }
    // Multiplying by itself needs the right operand as it was.
    std::unique_ptr<M> copy;
    const M *s = &source;
    if (&m == &source) {
      copy = std::make_unique<M>();
      copy->ResizeTo(source);
      *copy = source;
      s = copy.get();
    }
    WorkBuffer<E> rowStore(ncols);
    E *row = rowStore.Get();
    const E *mp = s->GetMatrixArray();
    for (int i = 0; i < m.fNrows; ++i) {
      E *cp = m.fMatrixArray + i * ncols;
      std::memcpy(row, cp, ncols * sizeof(E));
      for (int j = 0; j < ncols; ++j)
        cp[j] = 0;
      for (int k = 0; k < ncols; ++k) {
        const E rk = row[k];
        const E *mrow = mp + k * ncols;
        for (int j = 0; j < ncols; ++j)
          cp[j] += rk * mrow[j];
      }
    }
    return m;
  }

  // Element (i, j) of `m` combined with the view element at position
  // (column j or row i) times `inc`; stops when `op` refuses.
  template <class Op> static void ScaleBy(M &m, const E *vp, int inc, bool byColumn, Op op) {
    E *cp = m.GetMatrixArray();
    const int nr = m.GetNrows(), nc = m.GetNcols();
    for (int i = 0; i < nr; ++i)
      for (int j = 0; j < nc; ++j, ++cp)
        if (!op(*cp, vp[(byColumn ? j : i) * inc]))
          return;
  }

  static bool Times(E &e, E v) {
    e *= v;
    return true;
  }

  static bool DividedBy(E &e, E v) {
    if (!MK_ASSERT(v != 0))
      return false;
    e /= v;
    return true;
  }

  // Scaling by a row, column or diagonal view. `lengthOk` is the view's own
  // length test; `assertLength` also states it as an assertion first.
  template <class View>
  static M &ScaleByView(M &m, const View &view, bool divide, bool byColumn, bool lengthOk, bool assertLength,
                        const char *method, const char *message) {
    const auto *mt = view.GetMatrix();
    if (!MK_ASSERT(m.IsValid()) || !MK_ASSERT(mt && mt->IsValid()))
      return m;
    if ((assertLength && !MK_ASSERT(lengthOk)) || !lengthOk) {
      m.Error(method, "%s", message);
      m.Invalidate();
      return m;
    }
    ScaleBy(m, view.GetPtr(), view.GetInc(), byColumn, divide ? DividedBy : Times);
    return m;
  }

  template <class Diag> static M &ScaleByDiag(M &m, const Diag &diag, bool divide, const char *method) {
    return ScaleByView(m, diag, divide, true, m.fNcols == diag.GetNdiags(), !divide, method,
                       "wrong diagonal length");
  }

  template <class Col> static M &ScaleByColumn(M &m, const Col &col, bool divide, const char *method) {
    const auto *mt = col.GetMatrix();
    const bool ok = !mt || m.fNrows == mt->GetNrows();
    return ScaleByView(m, col, divide, false, ok, false, method,
                       divide ? "wrong column matrix" : "wrong column length");
  }

  template <class Row> static M &ScaleByRow(M &m, const Row &row, bool divide, const char *method) {
    const auto *mt = row.GetMatrix();
    const bool ok = !mt || m.fNcols == mt->GetNcols();
    return ScaleByView(m, row, divide, true, ok, false, method, "wrong row length");
  }

  template <class V> static M &Rank1Update(M &m, const V &v, E alpha) {
    if (!MK_ASSERT(m.IsValid()) || !MK_ASSERT(v.IsValid()))
      return m;
    if (v.GetNoElements() < std::max(m.fNrows, m.fNcols)) {
      m.Error("Rank1Update", "vector too short");
      m.Invalidate();
      return m;
    }
    const E *pv = v.GetMatrixArray();
    E *mp = m.fMatrixArray;
    for (int i = 0; i < m.fNrows; ++i) {
      const E tmp = alpha * pv[i];
      for (int j = 0; j < m.fNcols; ++j)
        *mp++ += tmp * pv[j];
    }
    return m;
  }

  template <class V> static M &Rank1Update(M &m, const V &v1, const V &v2, E alpha) {
    if (!MK_ASSERT(m.IsValid()) || !MK_ASSERT(v1.IsValid()) || !MK_ASSERT(v2.IsValid()))
      return m;
    if (v1.GetNoElements() < m.fNrows) {
      m.Error("Rank1Update", "vector v1 too short");
      m.Invalidate();
      return m;
    }
    if (v2.GetNoElements() < m.fNcols) {
      m.Error("Rank1Update", "vector v2 too short");
      m.Invalidate();
      return m;
    }
    const E *p1 = v1.GetMatrixArray(), *p2 = v2.GetMatrixArray();
    E *mp = m.fMatrixArray;
    for (int i = 0; i < m.fNrows; ++i) {
      const E tmp = alpha * p1[i];
      for (int j = 0; j < m.fNcols; ++j)
        *mp++ += tmp * p2[j];
    }
    return m;
  }

  // NormByColumn (byRow false) and NormByRow (byRow true).
  template <class V> static M &NormBy(M &m, const V &v, const char *option, bool byRow) {
    if (!MK_ASSERT(m.IsValid()) || !MK_ASSERT(v.IsValid()))
      return m;
    if (v.GetNoElements() < (byRow ? m.fNcols : m.fNrows)) {
      m.Error(byRow ? "NormByRow" : "NormByColumn", "vector shorter than matrix column");
      m.Invalidate();
      return m;
    }
    ScaleBy(m, v.GetMatrixArray(), 1, byRow, OptionHas(option, 'D') ? DividedBy : Times);
    return m;
  }

  // ---- inversion, transposition

  // The closed forms for 2 to 6 rows, the 1x1 case in the element type, and
  // `general` (the LU inversion) for every other row count.
  template <class Cramer, class General> static M &InvertFast(M &m, double *det, General general) {
    if (!MK_ASSERT(m.IsValid()))
      return m;
    switch (m.fNrows) {
    case 1: {
      if (m.fNrows != m.fNcols || m.fRowLwb != m.fColLwb) {
        m.Error("Invert()", "matrix should be square");
        m.Invalidate();
        break;
      }
      if (det)
        *det = m.fMatrixArray[0];
      if (m.fMatrixArray[0] == 0) {
        m.Error("InvertFast", "matrix is singular");
        m.Invalidate();
        break;
      }
      m.fMatrixArray[0] = E(1) / m.fMatrixArray[0];
      break;
    }
    case 2:
      Cramer::Inv2x2(m, det);
      break;
    case 3:
      Cramer::Inv3x3(m, det);
      break;
    case 4:
      Cramer::Inv4x4(m, det);
      break;
    case 5:
      Cramer::Inv5x5(m, det);
      break;
    case 6:
      Cramer::Inv6x6(m, det);
      break;
    default:
      general();
      break;
    }
    return m;
  }

  static M &Transpose(M &m, const M &source) {
    if (!MK_ASSERT(m.IsValid()) || !MK_ASSERT(source.IsValid()))
      return m;
    if (&m == &source) {
      if (m.fNrows == m.fNcols && m.fRowLwb == m.fColLwb) {
        for (int i = 0; i < m.fNrows; ++i)
          for (int j = i + 1; j < m.fNcols; ++j)
            std::swap(m.fMatrixArray[i * m.fNcols + j], m.fMatrixArray[j * m.fNcols + i]);
        return m;
      }
      std::unique_ptr<E[]> old(new E[m.fNelems > 0 ? m.fNelems : 1]);
      if (m.fNelems > 0)
        std::memcpy(old.get(), m.fMatrixArray, m.fNelems * sizeof(E));
      const int oldNcols = m.fNcols, oldRowLwb = m.fRowLwb, oldColLwb = m.fColLwb;
      std::swap(m.fNrows, m.fNcols);
      std::swap(m.fRowLwb, m.fColLwb);
      for (int r = m.fRowLwb; r <= m.GetRowUpb(); ++r)
        for (int c = m.fColLwb; c <= m.GetColUpb(); ++c)
          m(r, c) = old[(c - oldRowLwb) * oldNcols + (r - oldColLwb)];
      return m;
    }
    if (m.fNrows != source.GetNcols() || m.fNcols != source.GetNrows() || m.fRowLwb != source.GetColLwb() ||
        m.fColLwb != source.GetRowLwb()) {
      m.Error("Transpose", "matrix has wrong shape");
      m.Invalidate();
      return m;
    }
    const E *sp = source.GetMatrixArray();
    const int sc = source.GetNcols();
    E *tp = m.fMatrixArray;
    for (int i = 0; i < m.fNrows; ++i)
      for (int j = 0; j < m.fNcols; ++j)
        *tp++ = sp[j * sc + i];
    return m;
  }

  // ---- free operators

  // A matrix of 1 where the relation holds and 0 elsewhere, with a's bounds.
  template <class Relation> static M Relate(const M &a, const M &b, const char *method, Relation rel) {
    M target;
    if (!::AreCompatible(a, b) || a.GetNoElements() != b.GetNoElements()) {
      TError::Error(method, "matrices not compatible");
      target.Invalidate();
      return target;
    }
    target.ResizeTo(a.GetRowLwb(), a.GetRowUpb(), a.GetColLwb(), a.GetColUpb(), -1);
    const E *ap = a.GetMatrixArray(), *bp = b.GetMatrixArray();
    E *tp = target.GetMatrixArray();
    for (int i = 0; i < a.GetNoElements(); ++i)
      tp[i] = rel(ap[i], bp[i]) ? E(1) : E(0);
    return target;
  }

  template <class Update> static M &UpdateWith(M &target, const M &source, const char *method, Update up) {
    if (!::AreCompatible(target, source) || target.GetNoElements() != source.GetNoElements()) {
      TError::Error(method, "matrices not compatible");
      target.Invalidate();
      return target;
    }
    const E *sp = source.GetMatrixArray();
    E *tp = target.GetMatrixArray();
    for (int i = 0; i < target.GetNoElements(); ++i)
      if (!up(tp[i], sp[i]))
        break;
    return target;
  }

  static M &Add(M &target, E scalar, const M &source, const char *method) {
    return UpdateWith(target, source, method, [scalar](E &t, E s) {
      t = s * scalar + t;
      return true;
    });
  }

  static M &ElementMult(M &target, const M &source, const char *method) {
    return UpdateWith(target, source, method, [](E &t, E s) {
      t *= s;
      return true;
    });
  }

  static M &ElementDiv(M &target, const M &source, const char *method) {
    return UpdateWith(target, source, method, [](E &t, E s) {
      if (!MK_ASSERT(s != 0))
        return false;
      t /= s;
      return true;
    });
  }

  static M And(const M &a, const M &b, const char *method) {
    return Relate(a, b, method, [](E x, E y) { return x != 0 && y != 0; });
  }
  static M Or(const M &a, const M &b, const char *method) {
    return Relate(a, b, method, [](E x, E y) { return x != 0 || y != 0; });
  }
  static M Greater(const M &a, const M &b, const char *method) {
    return Relate(a, b, method, [](E x, E y) { return x > y; });
  }
  static M GreaterEq(const M &a, const M &b, const char *method) {
    return Relate(a, b, method, [](E x, E y) { return x >= y; });
  }
  static M LessEq(const M &a, const M &b, const char *method) {
    return Relate(a, b, method, [](E x, E y) { return x <= y; });
  }
  static M Less(const M &a, const M &b, const char *method) {
    return Relate(a, b, method, [](E x, E y) { return x < y; });
  }
  static M NotEq(const M &a, const M &b, const char *method) {
    return Relate(a, b, method, [](E x, E y) { return x != y; });
  }
};

// ---- general matrix with a symmetric operand

// Products and sums of the general matrix M with the symmetric matrix S
// (which stores its full square), written into a general target: set up
// first when `constr` is non-zero, otherwise accumulated into what it holds.
template <class M, class S, class E> struct MixedSym {
  // Shape and aliasing checks; true when the product may be accumulated into t.
  template <class A, class Bm>
  static bool Prepare(M &t, const A &a, const Bm &b, int constr, const char *method, bool shapeOk, int nrows,
                      int ncols, int rowLwb, int colLwb, const void *generalLeft, const void *generalRight) {
    if (!MK_ASSERT(a.IsValid()) || !MK_ASSERT(b.IsValid()))
      return false;
    if (!shapeOk) {
      t.Error(method, "A rows and B columns incompatible");
      t.Invalidate();
      return false;
    }
    if (generalLeft == &t) {
      t.Error(method, "this == &a");
      t.Invalidate();
      return false;
    }
    if (generalRight == &t) {
      t.Error(method, "this == &b");
      t.Invalidate();
      return false;
    }
    if (constr) {
      t.Clear();
      t.Allocate(nrows, ncols, rowLwb, colLwb, 1);
      return t.IsValid();
    }
    return MK_ASSERT(t.GetNrows() == nrows && t.GetNoElements() == nrows * ncols);
  }

  // target(i, .) += A-row(i) x S, A-row read with stride: the accumulation
  // order of the products with S on the right.
  static void RowTimesSym(E *trow, const E *arow, int astride, const E *sp, int n) {
    for (int j = 0; j < n; ++j) {
      const E aij = arow[j * astride];
      const E *srow = sp + j * n;
      trow[j] += aij * srow[j];
      E s = 0;
      for (int k = j + 1; k < n; ++k) {
        trow[k] += aij * srow[k];
        s += srow[k] * arow[k * astride];
      }
      trow[j] += s;
    }
  }

  // target += S x B (B(k, j) at bp[k * kStride + j * jStride]).
  static void SymTimes(E *tp, const E *sp, int n, const E *bp, int ncolsB, int kStride, int jStride) {
    for (int i = 0; i < n; ++i) {
      const E *srow = sp + i * n;
      for (int j = 0; j < ncolsB; ++j) {
        const E c = bp[i * kStride + j * jStride];
        tp[i * ncolsB + j] += srow[i] * c;
        E s = 0;
        for (int k = i + 1; k < n; ++k) {
          tp[k * ncolsB + j] += srow[k] * c;
          s += bp[k * kStride + j * jStride] * srow[k];
        }
        tp[i * ncolsB + j] += s;
      }
    }
  }

  static void AMultB(M &t, const M &a, const S &s, int constr) {
    if (!Prepare(t, a, s, constr, "AMultB", a.GetNcols() == s.GetNrows() && a.GetColLwb() == s.GetRowLwb(),
                 a.GetNrows(), s.GetNcols(), a.GetRowLwb(), s.GetColLwb(), &a, nullptr))
      return;
    const int n = s.GetNrows();
    const E *ap = a.GetMatrixArray(), *sp = s.GetMatrixArray();
    E *tp = t.GetMatrixArray();
    for (int i = 0; i < a.GetNrows(); ++i)
      RowTimesSym(tp + i * n, ap + i * n, 1, sp, n);
  }

  static void AtMultB(M &t, const M &a, const S &s, int constr) {
    if (!Prepare(t, a, s, constr, "AtMultB", a.GetNrows() == s.GetNrows() && a.GetRowLwb() == s.GetRowLwb(),
                 a.GetNcols(), s.GetNcols(), a.GetColLwb(), s.GetColLwb(), &a, nullptr))
      return;
    const int n = s.GetNrows(), na = a.GetNcols();
    const E *ap = a.GetMatrixArray(), *sp = s.GetMatrixArray();
    E *tp = t.GetMatrixArray();
    for (int i = 0; i < na; ++i)
      RowTimesSym(tp + i * n, ap + i, na, sp, n);
  }

  // S x B with B general (`generalB`) or symmetric.
  template <class Bm> static void AMultB(M &t, const S &s, const Bm &b, int constr, const void *generalB) {
    if (!Prepare(t, s, b, constr, "AMultB", s.GetNcols() == b.GetNrows() && s.GetColLwb() == b.GetRowLwb(),
                 s.GetNrows(), b.GetNcols(), s.GetRowLwb(), b.GetColLwb(), nullptr, generalB))
      return;
    SymTimes(t.GetMatrixArray(), s.GetMatrixArray(), s.GetNrows(), b.GetMatrixArray(), b.GetNcols(),
             b.GetNcols(), 1);
  }

  static void AMultBt(M &t, const S &s, const M &b, int constr) {
    if (!Prepare(t, s, b, constr, "AMultBt", s.GetNcols() == b.GetNcols() && s.GetColLwb() == b.GetColLwb(),
                 s.GetNrows(), b.GetNrows(), s.GetRowLwb(), b.GetRowLwb(), nullptr, &b))
      return;
    SymTimes(t.GetMatrixArray(), s.GetMatrixArray(), s.GetNrows(), b.GetMatrixArray(), b.GetNrows(), 1,
             b.GetNcols());
  }

  // Each upper-triangle element of S, times `sign`, added at (i, j) and (j, i).
  static void AddInto(M &t, const S &s, E sign, const char *method) {
    if (!::AreCompatible(t, s, 0)) {
      t.Error(method, "matrices not compatible");
      t.Invalidate();
      return;
    }
    const int n = s.GetNrows();
    E *tp = t.GetMatrixArray();
    const E *sp = s.GetMatrixArray();
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j) {
        const E u = sign * sp[i * n + j];
        tp[i * n + j] += u;
        if (j > i)
          tp[j * n + i] += u;
      }
  }

  static void MultInPlace(M &t, const S &s, const char *method) {
    if (!MK_ASSERT(t.IsValid()) || !MK_ASSERT(s.IsValid()))
      return;
    if (s.GetNrows() != t.GetNcols() || s.GetRowLwb() != t.GetColLwb()) {
      t.Error(method, "source matrix has wrong shape");
      t.Invalidate();
      return;
    }
    const int nc = t.GetNcols();
    const E *sp = s.GetMatrixArray();
    E *tp = t.GetMatrixArray();
    for (int i = 0; i < t.GetNrows(); ++i) {
      WorkBuffer<E> row(nc);
      if (nc > 0)
        std::memcpy(row.Get(), tp + i * nc, static_cast<size_t>(nc) * sizeof(E));
      const E *rp = row.Get();
      for (int j = 0; j < nc; ++j) {
        E sum = 0;
        for (int k = 0; k < nc; ++k)
          sum += rp[k] * sp[k * nc + j];
        tp[i * nc + j] = sum;
      }
    }
  }

  static void CopyInto(M &t, const S &s, const char *method) {
    if (!::AreCompatible(t, s, 0)) {
      t.Error(method, "matrices not compatible");
      t.Invalidate();
      return;
    }
    if (s.GetNoElements() > 0 && t.GetMatrixArray() != s.GetMatrixArray()) {
      TLAObject &base = t;
      base = s;
      std::memcpy(t.GetMatrixArray(), s.GetMatrixArray(), static_cast<size_t>(s.GetNoElements()) * sizeof(E));
    }
  }

  // The general matrix built from a symmetric one.
  static void Construct(M &t, const S &a) {
    if (!MK_ASSERT(a.IsValid())) {
      DenseKernels<M, E>::ForgetShape(t);
      return;
    }
    t.Allocate(a.GetNrows(), a.GetNcols(), a.GetRowLwb(), a.GetColLwb());
    t = a;
    t.SetTol(a.GetTol());
  }

  // The codes of the two-operand creators with a symmetric operand (A or B
  // or both); a general first operand added or subtracted goes element by
  // element as for two general matrices.
  template <class A, class Bm>
  static void Creator2(M &t, const A &a, typename M::EMatrixCreatorsOp2 op, const Bm &b) {
    t.Invalidate();
    if (!MK_ASSERT(a.IsValid()) || !MK_ASSERT(b.IsValid()))
      return;
    auto copyA = [&] {
      t.Allocate(a.GetNrows(), a.GetNcols(), a.GetRowLwb(), a.GetColLwb(), 1);
      t = a;
    };
    switch (static_cast<unsigned>(op)) {
    case M::kMult:
      t.AMultB(a, b, 1);
      break;
    case M::kTransposeMult:
      t.AtMultB(a, b, 1);
      break;
    case M::kInvMult:
      DenseKernels<M, E>::InvertedCopy(t, a);
      t *= b;
      break;
    case M::kMultTranspose:
      t.AMultBt(a, b, 1);
      break;
    case M::kPlus:
    case M::kMinus: {
      const bool plus = op == M::kPlus;
      copyA();
      if constexpr (std::is_same_v<Bm, M>)
        DenseKernels<M, E>::AddElements(t, b, plus ? E(1) : E(-1),
                                        plus ? DenseTraits<M>::kPlusEq : DenseTraits<M>::kMinusEq);
      else if (plus)
        t += b;
      else
        t -= b;
      break;
    }
    default:
      t.Error(DenseTraits<M>::kCreator2, "operation %d not yet implemented", static_cast<int>(op));
    }
  }

  // 1 where the relation holds and 0 elsewhere; b read from its upper triangle.
  template <class Relation> static M Relate(const M &a, const S &b, const char *method, Relation rel) {
    M r;
    if (!::AreCompatible(a, b, 0)) {
      TError::Error(method, "matrices not compatible");
      r.Invalidate();
      return r;
    }
    r.ResizeTo(a.GetRowLwb(), a.GetRowUpb(), a.GetColLwb(), a.GetColUpb(), -1);
    const int n = a.GetNrows();
    const E *ap = a.GetMatrixArray(), *bp = b.GetMatrixArray();
    E *rp = r.GetMatrixArray();
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j) {
        const E bij = bp[i * n + j];
        if (j > i)
          rp[j * n + i] = rel(ap[j * n + i], bij) ? E(1) : E(0);
        rp[i * n + j] = rel(ap[i * n + j], bij) ? E(1) : E(0);
      }
    return r;
  }

  // `up(target element, symmetric element, first)`: first is true at (i, j)
  // and false at the mirrored (j, i); a refusal at (i, j) ends the walk.
  template <class Up> static M &UpdateWalk(M &t, const S &s, const char *method, Up up) {
    if (!::AreCompatible(t, s, 0)) {
      TError::Error(method, "matrices not compatible");
      t.Invalidate();
      return t;
    }
    const int n = s.GetNrows();
    E *tp = t.GetMatrixArray();
    const E *sp = s.GetMatrixArray();
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j) {
        const E u = sp[i * n + j];
        if (!up(tp[i * n + j], u, true))
          return t;
        if (j > i)
          up(tp[j * n + i], u, false);
      }
    return t;
  }

  static M &Add(M &t, E scalar, const S &s, const char *method) {
    return UpdateWalk(t, s, method, [scalar](E &x, E u, bool) {
      x += u * scalar;
      return true;
    });
  }

  static M &ElementMult(M &t, const S &s, const char *method) {
    return UpdateWalk(t, s, method, [](E &x, E u, bool) {
      x *= u;
      return true;
    });
  }

  static M &ElementDiv(M &t, const S &s, const char *method) {
    return UpdateWalk(t, s, method, [](E &x, E u, bool first) {
      // One check per stored element, before both mirrored divisions.
      if (first && !MK_ASSERT(u != 0))
        return false;
      x /= u;
      return true;
    });
  }

  static M SymMinusGeneral(const S &a, const M &b) {
    M t(b);
    t -= a;
    M r(t);
    r *= E(-1);
    return r;
  }
};

template <> struct DenseTraits<TMatrixD> {
  // The smallest normal double: only an exactly singular matrix is refused.
  static constexpr double kInvertTol = 2.2250738585072014e-308;
  static constexpr const char *kCreator1 = "TMatrixD(EMatrixCreatorOp1)";
  static constexpr const char *kCreator2 = "TMatrixD(EMatrixCreatorOp2)";
  static constexpr const char *kPlusEq = "operator+=(const TMatrixD &)";
  static constexpr const char *kMinusEq = "operator=-(const TMatrixD &)";
  static constexpr const char *kMultEq = "operator*=(const TMatrixD &)";
};

template <> struct DenseTraits<TMatrixF> {
  // The smallest normal float, 2^-126: the LU decomposition, which runs in
  // double, counts every pivot below it as zero.
  static constexpr float kInvertTol = 1.1754943508222875e-38f;
  static constexpr const char *kCreator1 = "TMatrixF(EMatrixCreatorOp1)";
  static constexpr const char *kCreator2 = "TMatrixF(EMatrixCreatorOp2)";
  static constexpr const char *kPlusEq = "operator+=(const TMatrixF &)";
  static constexpr const char *kMinusEq = "operator=-(const TMatrixF &)";
  static constexpr const char *kMultEq = "operator*=(const TMatrixF &)";
};

} // namespace matrixkit::detail
