/*
 * Turns lazy matrices, which hold just their bounds, into filled float matrices. Constructing or
 * assigning a TMatrixF or TMatrixFSym from one goes to a lazy kernel with both objects; the lazy
 * object's FillIn then writes the elements through MakeHaarMat or MakeHilbertMat.
 */
#include "matrixkit/TMatrixFLazy.h"

#include "matrixkit/TMatrixF.h"
#include "matrixkit/TMatrixFSym.h"
#include "matrixkit/detail/LazyKernels.h"

namespace detail = matrixkit::detail;

THaarMatrixF::THaarMatrixF(int order, int no_cols) : TMatrixFLazy(0, 0, 0, 0) {
  // The base starts with all bounds at 0 and HaarBounds sets the upper ones. Order 3 with no_cols
  // 0 means 8 rows and 8 columns, so both become 7.
  detail::HaarBounds(order, no_cols, fRowUpb, fColUpb);
}

void THaarMatrixF::FillIn(TMatrixF &m) const { MakeHaarMat(m); }

THilbertMatrixF::THilbertMatrixF(int no_rows, int no_cols) : TMatrixFLazy(no_rows, no_cols) {
  MK_ASSERT(no_rows > 0 && no_cols > 0);
}

THilbertMatrixF::THilbertMatrixF(int row_lwb, int row_upb, int col_lwb, int col_upb)
    : TMatrixFLazy(row_lwb, row_upb, col_lwb, col_upb) {
  // Bounds are inclusive, hence the + 1: rows 1..3 count as 3. The base has stored the bounds
  // before this check runs.
  MK_ASSERT(row_upb - row_lwb + 1 > 0 && col_upb - col_lwb + 1 > 0);
}

void THilbertMatrixF::FillIn(TMatrixF &m) const { MakeHilbertMat(m); }

THilbertMatrixFSym::THilbertMatrixFSym(int no_rows) : TMatrixFSymLazy(no_rows) { MK_ASSERT(no_rows > 0); }

THilbertMatrixFSym::THilbertMatrixFSym(int row_lwb, int row_upb) : TMatrixFSymLazy(row_lwb, row_upb) {
  MK_ASSERT(row_upb - row_lwb + 1 > 0);
}

void THilbertMatrixFSym::FillIn(TMatrixFSym &m) const { MakeHilbertMat(m); }

void MakeHaarMat(TMatrixF &m) { detail::MakeHaar<TMatrixF, float>(m); }
void MakeHilbertMat(TMatrixF &m) { detail::MakeHilbert<TMatrixF, float>(m, true); }
void MakeHilbertMat(TMatrixFSym &m) { detail::MakeHilbert<TMatrixFSym, float>(m, false); }

// The matrices' members that fill from a lazy matrix.

TMatrixF::TMatrixF(const TMatrixFLazy &lazy) : fMatrixArray(nullptr) {
  // The array pointer is null before the kernel runs, so it starts from a matrix without storage.
  detail::ConstructGeneral(*this, lazy);
}

TMatrixF &TMatrixF::operator=(const TMatrixFLazy &lazy) {
  detail::AssignGeneral(*this, lazy, "operator=(const TMatrixFLazy&)");
  return *this;
}

// The fill is checked for symmetry, as an array would be.
TMatrixFSym::TMatrixFSym(const TMatrixFSymLazy &lazy) : fMatrixArray(nullptr) {
  detail::ConstructSym(*this, lazy);
  CheckSymmetric("TMatrixFSym(TMatrixFSymLazy)", "matrix not symmetric");
}

TMatrixFSym &TMatrixFSym::operator=(const TMatrixFSymLazy &lazy) {
  detail::AssignSym(*this, lazy, "operator=(const TMatrixFSymLazy&)");
  return *this;
}
