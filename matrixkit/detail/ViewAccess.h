#pragma once
// Element access of the row, column, diagonal, flat and window views, shared
// by the double and the float views. Inline: m[i][j] is the system's hot path.

#include "matrixkit/TError.h"
#include "matrixkit/detail/Scratch.h"

namespace matrixkit::detail {

// Binds a row of a dense matrix: the row's offset and first element. The
// fields are read before the tests and an invalid matrix counts as one without
// rows: one compare, and in a loop the values can stay in registers.
template <class M, class T> inline bool BindRow(const M &matrix, int row, int &rowInd, const T *&ptr) {
  rowInd = row - matrix.GetRowLwb();
  const int ncols = matrix.GetNcols();
  const T *array = matrix.GetMatrixArray();
  const unsigned rowLimit = matrix.IsValid() ? static_cast<unsigned>(matrix.GetNrows()) : 0u;
  if (__builtin_expect(static_cast<unsigned>(rowInd) < rowLimit, 1)) {
    ptr = array + rowInd * ncols;
    return true;
  }
  return false;
}

// ---- element access of the views (inline, the hot path)

// Element i of a row view, i in the column bounds. An unbound view has no
// matrix: the check fails instead of reading.
template <class B, class T> inline const T &RowAt(const B *m, const T *p, int i) {
  if (__builtin_expect(m != nullptr, 1)) {
    const unsigned acoln = static_cast<unsigned>(i - m->GetColLwb());
    if (__builtin_expect(acoln < static_cast<unsigned>(m->GetNcols()), 1))
      return p[acoln];
  }
  return FailedAccess<T>(__LINE__);
}

// Element k, counted from 0, of a line of n elements stepping by inc.
template <class B, class T> inline const T &CountedAt(const B *m, const T *p, int k, int n, int inc) {
  if (!MK_ASSERT(m) || !MK_ASSERT(k < n && k >= 0))
    return Scratch<T>();
  return p[k * inc];
}

// Element i of a column view, i in the row bounds.
template <class B, class T> inline const T &ColumnAt(const B *m, const T *p, int i, int inc) {
  if (!MK_ASSERT(m))
    return Scratch<T>();
  return CountedAt(m, p, i - m->GetRowLwb(), m->GetNrows(), inc);
}

// Element (i, j), counted from 0, of a block; the array is fetched at each call.
template <class T, class B>
inline const T &WindowAt(const B *m, int rowOff, int colOff, int nrows, int ncols, int i, int j) {
  if (!MK_ASSERT(m && m->IsValid()) || !MK_ASSERT(i < nrows && i >= 0) || !MK_ASSERT(j < ncols && j >= 0))
    return Scratch<T>();
  return m->GetMatrixArray()[(rowOff + i) * m->GetNcols() + colOff + j];
}

} // namespace matrixkit::detail
