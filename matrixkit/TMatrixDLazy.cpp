/*
 * Connects the lazy matrix classes to the shared kernel templates, instantiated for double. A lazy
 * object carries only index bounds; when a real matrix is constructed or assigned from one, the
 * detail helpers take over, and each FillIn override passes the target on to a free Make function
 * that can also be called directly.
 */
#include "matrixkit/TMatrixDLazy.h"

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TMatrixDSym.h"
#include "matrixkit/detail/LazyKernels.h"

namespace detail = matrixkit::detail;

THaarMatrixD::THaarMatrixD(int order, int no_cols) : TMatrixDLazy(0, 0, 0, 0) {
  // The lower bounds stay 0 and HaarBounds works on the upper ones: order 3 with no_cols 0
  // describes 8 by 8, so both become 7.
  detail::HaarBounds(order, no_cols, fRowUpb, fColUpb);
}

void THaarMatrixD::FillIn(TMatrixD &m) const { MakeHaarMat(m); }

THilbertMatrixD::THilbertMatrixD(int no_rows, int no_cols) : TMatrixDLazy(no_rows, no_cols) {
  MK_ASSERT(no_rows > 0 && no_cols > 0);
}

THilbertMatrixD::THilbertMatrixD(int row_lwb, int row_upb, int col_lwb, int col_upb)
    : TMatrixDLazy(row_lwb, row_upb, col_lwb, col_upb) {
  MK_ASSERT(row_upb - row_lwb + 1 > 0 && col_upb - col_lwb + 1 > 0);
}

void THilbertMatrixD::FillIn(TMatrixD &m) const { MakeHilbertMat(m); }

THilbertMatrixDSym::THilbertMatrixDSym(int no_rows) : TMatrixDSymLazy(no_rows) { MK_ASSERT(no_rows > 0); }

THilbertMatrixDSym::THilbertMatrixDSym(int row_lwb, int row_upb) : TMatrixDSymLazy(row_lwb, row_upb) {
  MK_ASSERT(row_upb - row_lwb + 1 > 0);
}

void THilbertMatrixDSym::FillIn(TMatrixDSym &m) const { MakeHilbertMat(m); }

void MakeHaarMat(TMatrixD &m) { detail::MakeHaar<TMatrixD, double>(m); }
void MakeHilbertMat(TMatrixD &m) { detail::MakeHilbert<TMatrixD, double>(m, true); }
void MakeHilbertMat(TMatrixDSym &m) { detail::MakeHilbert<TMatrixDSym, double>(m, false); }

// The matrices' members that fill from a lazy matrix.

TMatrixD::TMatrixD(const TMatrixDLazy &lazy) : fMatrixArray(nullptr) {
  // The array pointer is null before the helper runs, so it never meets an indeterminate pointer.
  detail::ConstructGeneral(*this, lazy);
}

TMatrixD &TMatrixD::operator=(const TMatrixDLazy &lazy) {
  detail::AssignGeneral(*this, lazy, "operator=(const TMatrixDLazy&)");
  return *this;
}

TMatrixDSym::TMatrixDSym(const TMatrixDSymLazy &lazy) : fMatrixArray(nullptr) {
  detail::ConstructSym(*this, lazy);
}

TMatrixDSym &TMatrixDSym::operator=(const TMatrixDSymLazy &lazy) {
  detail::AssignSym(*this, lazy, "operator=(const TMatrixDSymLazy&)");
  return *this;
}
