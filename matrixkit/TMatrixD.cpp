#include "matrixkit/TMatrixD.h"

#include "matrixkit/TDecompLU.h"
#include "matrixkit/TMatrixDCramerInv.h"
#include "matrixkit/TMatrixDEigen.h"
#include "matrixkit/TVectorD.h"

#include <cmath>
#include <memory>

#include <algorithm>
#include <cstring>

namespace {

// Copies every old element whose (row, column) index lies in both the old and
// the new index ranges; all other new elements are 0. `oldData` may be the
// same in-object store as `newData`, so the kept block is taken aside first.
void CopyKeptBlock(double *newData, int nrows, int ncols, int rowLwb, int colLwb, const double *oldData,
                   int oldNrows, int oldNcols, int oldRowLwb, int oldColLwb, int oldNelems, bool shared) {
  double aside[TMatrixD::kSizeMax];
  if (shared) {
    std::memcpy(aside, oldData, oldNelems * sizeof(double));
    oldData = aside;
  }
  std::memset(newData, 0, static_cast<size_t>(nrows) * ncols * sizeof(double));
  const int rowFirst = std::max(rowLwb, oldRowLwb);
  const int rowLast = std::min(rowLwb + nrows, oldRowLwb + oldNrows) - 1;
  const int colFirst = std::max(colLwb, oldColLwb);
  const int colLast = std::min(colLwb + ncols, oldColLwb + oldNcols) - 1;
  if (rowLast < rowFirst || colLast < colFirst)
    return;
  const size_t rowBytes = static_cast<size_t>(colLast - colFirst + 1) * sizeof(double);
  for (int i = rowFirst; i <= rowLast; ++i)
    std::memcpy(newData + (i - rowLwb) * ncols + (colFirst - colLwb),
                oldData + (i - oldRowLwb) * oldNcols + (colFirst - oldColLwb), rowBytes);
}

} // namespace

// ---- construction ---------------------------------------------------------------



TMatrixD::TMatrixD(int nrows, int ncols, const double *data, const char *option) : fMatrixArray(nullptr) {
  Allocate(nrows, ncols);
  SetMatrixArray(data, option);
}

TMatrixD::TMatrixD(int nrows, int ncols, const float *data, const char *option) : fMatrixArray(nullptr) {
  Allocate(nrows, ncols);
  SetMatrixArray(data, option);
}

TMatrixD::TMatrixD(int row_lwb, int row_upb, int col_lwb, int col_upb, const double *data, const char *option)
    : fMatrixArray(nullptr) {
  Allocate(row_upb - row_lwb + 1, col_upb - col_lwb + 1, row_lwb, col_lwb);
  SetMatrixArray(data, option);
}


TMatrixD::TMatrixD(EMatrixCreatorsOp1 op, const TMatrixD &prototype) : fMatrixArray(nullptr) {
  if (!MK_ASSERT(this != &prototype))
    return;
  Invalidate();
  if (!MK_ASSERT(prototype.IsValid()))
    return;
  const TMatrixD &p = prototype;
  switch (static_cast<unsigned>(op)) {
  case kZero:
    Allocate(p.GetNrows(), p.GetNcols(), p.GetRowLwb(), p.GetColLwb(), 1);
    break;
  case kUnit:
    Allocate(p.GetNrows(), p.GetNcols(), p.GetRowLwb(), p.GetColLwb(), 1);
    UnitMatrix();
    break;
  case kTransposed:
    Allocate(p.GetNcols(), p.GetNrows(), p.GetColLwb(), p.GetRowLwb(), 0);
    Transpose(p);
    break;
  case kInverted: {
    Allocate(p.GetNrows(), p.GetNcols(), p.GetRowLwb(), p.GetColLwb(), 1);
    *this = p;
    // The smallest normal double: only an exactly singular matrix is refused.
    const double oldTol = SetTol(2.2250738585072014e-308);
    Invert();
    SetTol(oldTol);
    break;
  }
  case kAtA:
    AtMultB(p, p, 1);
    break;
  default:
    Error("TMatrixD(EMatrixCreatorOp1)", "operation %d not yet implemented", static_cast<int>(op));
    break;
  }
}

TMatrixD::TMatrixD(const TMatrixD &a, EMatrixCreatorsOp2 op, const TMatrixD &b) : fMatrixArray(nullptr) {
  Invalidate();
  if (!MK_ASSERT(a.IsValid()) || !MK_ASSERT(b.IsValid()))
    return;
  switch (static_cast<unsigned>(op)) {
  case kMult:
    AMultB(a, b, 1);
    break;
  case kTransposeMult:
    AtMultB(a, b, 1);
    break;
  case kInvMult: {
    Allocate(a.GetNrows(), a.GetNcols(), a.GetRowLwb(), a.GetColLwb(), 1);
    *this = a;
    const double oldTol = SetTol(2.2250738585072014e-308);
    Invert();
    SetTol(oldTol);
    *this *= b;
    break;
  }
  case kMultTranspose:
    AMultBt(a, b, 1);
    break;
  case kPlus:
    Allocate(a.GetNrows(), a.GetNcols(), a.GetRowLwb(), a.GetColLwb(), 1);
    *this = a;
    AddElements(b, 1.0, "operator+=(const TMatrixD &)");
    break;
  case kMinus:
    Allocate(a.GetNrows(), a.GetNcols(), a.GetRowLwb(), a.GetColLwb(), 1);
    *this = a;
    AddElements(b, -1.0, "operator=-(const TMatrixD &)");
    break;
  default:
    Error("TMatrixD(EMatrixCreatorOp2)", "operation %d not yet implemented", static_cast<int>(op));
    break;
  }
}

void TMatrixD::AddElements(const TMatrixD &b, double sign, const char *method) {
  if (!AreCompatible(*this, b) || fNelems != b.fNelems) {
    Error(method, "matrices not compatible");
    Invalidate();
    return;
  }
  const double *bp = b.fMatrixArray;
  for (int i = 0; i < fNelems; ++i)
    fMatrixArray[i] += sign * bp[i];
}

void TMatrixD::BadShape(int no_rows, int no_cols) {
  Error("Allocate", "no_rows=%d no_cols=%d", no_rows, no_cols);
  Invalidate();
}

void TMatrixD::NotCompatible() {
  Error("operator=(const TMatrixD &)", "matrices not compatible");
  Invalidate();
}

void TMatrixD::ForgetShape() {
  fNrows = fNcols = fNelems = 0;
  fMatrixArray = nullptr;
  fIsOwner = true;
  Invalidate();
}

// ---- storage ---------------------------------------------------------------------




int TMatrixD::Memcpy_m(double *newp, const double *oldp, int copySize, int newSize, int oldSize) {
  return MkMoveElements(newp, oldp, copySize, newSize, oldSize, kSizeMax);
}

TMatrixD &TMatrixD::Use(int row_lwb, int row_upb, int col_lwb, int col_upb, double *data) {
  if (row_upb < row_lwb) {
    Error("Use", "row_upb=%d < row_lwb=%d", row_upb, row_lwb);
    Invalidate();
    return *this;
  }
  if (col_upb < col_lwb) {
    Error("Use", "col_upb=%d < col_lwb=%d", col_upb, col_lwb);
    Invalidate();
    return *this;
  }
  Clear();
  fNrows = row_upb - row_lwb + 1;
  fNcols = col_upb - col_lwb + 1;
  fRowLwb = row_lwb;
  fColLwb = col_lwb;
  fNelems = fNrows * fNcols;
  fMatrixArray = data;
  fIsOwner = false;
  return *this;
}

TMatrixD &TMatrixD::Use(TMatrixD &a) {
  if (!MK_ASSERT(a.IsValid()))
    return *this;
  return Use(a.GetRowLwb(), a.GetRowUpb(), a.GetColLwb(), a.GetColUpb(), a.GetMatrixArray());
}

TMatrixDBase &TMatrixD::Clear(const char *) {
  if (fIsOwner)
    Delete_m(fNelems, fMatrixArray);
  else
    fMatrixArray = nullptr;
  fNelems = 0;
  return *this;
}

TMatrixDBase &TMatrixD::SetRowIndexArray(int *) {
  MayNotUse("SetRowIndexArray(int *)");
  return *this;
}

TMatrixDBase &TMatrixD::SetColIndexArray(int *) {
  MayNotUse("SetColIndexArray(int *)");
  return *this;
}

// ---- resizing ------------------------------------------------------------------------

// The two resizing forms differ only in how the kept block is found: by
// position from the lower bounds (counts only), or by (row, column) index.
void TMatrixD::Reshape(int nrows, int ncols, int row_lwb, int col_lwb, bool byIndex, const char *method) {
  if (!MK_ASSERT(IsValid()))
    return;
  if (!fIsOwner) {
    Error(method, "Not owner of data array,cannot resize");
    Invalidate();
    return;
  }
  if (fNelems < 1) {
    Allocate(nrows, ncols, row_lwb, col_lwb, 1);
    return;
  }
  if (nrows == fNrows && ncols == fNcols && (!byIndex || (row_lwb == fRowLwb && col_lwb == fColLwb)))
    return;
  if ((nrows == 0 || ncols == 0) && nrows >= 0 && ncols >= 0) {
    fNrows = nrows;
    fNcols = ncols;
    if (byIndex) {
      fRowLwb = row_lwb;
      fColLwb = col_lwb;
    }
    Clear();
    return;
  }
  double *const oldData = fMatrixArray;
  const int oldNelems = fNelems, oldNrows = fNrows, oldNcols = fNcols;
  const int oldRowLwb = byIndex ? fRowLwb : 0, oldColLwb = byIndex ? fColLwb : 0;
  Allocate(nrows, ncols, row_lwb, col_lwb, 0);
  if (!MK_ASSERT(IsValid()))
    return;
  CopyKeptBlock(fMatrixArray, fNrows, fNcols, fRowLwb, fColLwb, oldData, oldNrows, oldNcols, oldRowLwb,
                oldColLwb, oldNelems, oldData == fMatrixArray);
  if (oldNelems > kSizeMax)
    delete[] oldData;
}

TMatrixD &TMatrixD::ResizeTo(int nrows, int ncols, int) {
  Reshape(nrows, ncols, 0, 0, false, "ResizeTo(int,int)");
  return *this;
}

TMatrixD &TMatrixD::ResizeTo(int row_lwb, int row_upb, int col_lwb, int col_upb, int) {
  Reshape(row_upb - row_lwb + 1, col_upb - col_lwb + 1, row_lwb, col_lwb, true, "ResizeTo(int,int,int,int)");
  return *this;
}

TMatrixD &TMatrixD::ResizeTo(const TMatrixD &m) {
  ResizeTo(m.GetRowLwb(), m.GetRowUpb(), m.GetColLwb(), m.GetColUpb(), -1);
  return *this;
}

// ---- sub-matrices ------------------------------------------------------------------

TMatrixDBase &TMatrixD::GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, TMatrixDBase &target,
                               const char *option) const {
  if (!MK_ASSERT(IsValid()))
    return target;
  const char *problem = nullptr;
  if (row_lwb < fRowLwb || row_lwb > GetRowUpb())
    problem = "row_lwb out of bounds";
  else if (col_lwb < fColLwb || col_lwb > GetColUpb())
    problem = "col_lwb out of bounds";
  else if (row_upb < fRowLwb || row_upb > GetRowUpb())
    problem = "row_upb out of bounds";
  else if (col_upb < fColLwb || col_upb > GetColUpb())
    problem = "col_upb out of bounds";
  else if (row_upb < row_lwb || col_upb < col_lwb)
    problem = "row_upb < row_lwb || col_upb < col_lwb";
  if (problem) {
    Error("GetSub", "%s", problem);
    target.Invalidate();
    return target;
  }
  const int nrows_sub = row_upb - row_lwb + 1;
  const int ncols_sub = col_upb - col_lwb + 1;
  const bool shift = MkOptionHas(option, 'S');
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
        target(irow + row_lwb_sub, icol + col_lwb_sub) = (*this)(row_lwb + irow, col_lwb + icol);
  } else {
    const double *ap = fMatrixArray + (row_lwb - fRowLwb) * fNcols + (col_lwb - fColLwb);
    double *bp = target.GetMatrixArray();
    for (int irow = 0; irow < nrows_sub; ++irow) {
      std::memcpy(bp, ap, ncols_sub * sizeof(double));
      ap += fNcols;
      bp += ncols_sub;
    }
  }
  return target;
}

TMatrixD TMatrixD::GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, const char *option) const {
  TMatrixD tmp;
  GetSub(row_lwb, row_upb, col_lwb, col_upb, tmp, option);
  return tmp;
}

TMatrixD &TMatrixD::SetSub(int row_lwb, int col_lwb, const TMatrixDBase &source) {
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(source.IsValid()))
    return *this;
  const char *problem = nullptr;
  if (row_lwb < fRowLwb || row_lwb > GetRowUpb())
    problem = "row_lwb outof bounds";
  else if (col_lwb < fColLwb || col_lwb > GetColUpb())
    problem = "col_lwb outof bounds";
  else if (row_lwb + source.GetNrows() > fRowLwb + fNrows || col_lwb + source.GetNcols() > fColLwb + fNcols)
    problem = "source matrix too large";
  if (problem) {
    Error("SetSub", "%s", problem);
    Invalidate();
    return *this;
  }
  const int nRows_source = source.GetNrows();
  const int nCols_source = source.GetNcols();
  if (source.GetRowIndexArray() && source.GetColIndexArray()) {
    const int rowlwb_s = source.GetRowLwb();
    const int collwb_s = source.GetColLwb();
    for (int irow = 0; irow < nRows_source; ++irow)
      for (int icol = 0; icol < nCols_source; ++icol)
        (*this)(row_lwb + irow, col_lwb + icol) = source(rowlwb_s + irow, collwb_s + icol);
  } else if (source.GetNoElements() > 0) {
    const double *bp = source.GetMatrixArray();
    double *ap = fMatrixArray + (row_lwb - fRowLwb) * fNcols + (col_lwb - fColLwb);
    for (int irow = 0; irow < nRows_source; ++irow) {
      std::memmove(ap, bp, nCols_source * sizeof(double));
      bp += nCols_source;
      ap += fNcols;
    }
  }
  return *this;
}

// ---- assignment ----------------------------------------------------------------------


TMatrixD &TMatrixD::operator=(double val) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  std::fill(fMatrixArray, fMatrixArray + fNelems, val);
  return *this;
}

// ---- products --------------------------------------------------------------------------

namespace {

enum class ProductKind { kAB, kAtB, kABt };

} // namespace

// Shape and aliasing checks shared by the three products; true when the
// product may be written into this matrix (set up first when `constr`).
static bool PrepareProduct(TMatrixD &t, const TMatrixD &a, const TMatrixD &b, int constr, const char *method,
                           bool shapeOk, int nrows, int ncols, int rowLwb, int colLwb) {
  if (!MK_ASSERT(a.IsValid()) || !MK_ASSERT(b.IsValid()))
    return false;
  if (!shapeOk) {
    t.Error(method, "A rows and B columns incompatible");
    t.Invalidate();
    return false;
  }
  if (&t == &a) {
    t.Error(method, "this == &a");
    t.Invalidate();
    return false;
  }
  if (&t == &b) {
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

void TMatrixD::AMultB(const TMatrixD &a, const TMatrixD &b, int constr) {
  if (!PrepareProduct(*this, a, b, constr, "AMultB",
                      a.GetNcols() == b.GetNrows() && a.GetColLwb() == b.GetRowLwb(), a.GetNrows(), b.GetNcols(),
                      a.GetRowLwb(), b.GetColLwb()))
    return;
  const int na = a.GetNcols(), nb = b.GetNcols();
  const double *ap = a.GetMatrixArray(), *bp = b.GetMatrixArray();
  double *cp = fMatrixArray;
  // Row i of the result accumulates A(i,k) * B(k,.) for k ascending: each
  // element's sum runs over k in order, from 0.
  for (int i = 0; i < a.GetNrows(); ++i, cp += nb) {
    for (int j = 0; j < nb; ++j)
      cp[j] = 0.0;
    for (int k = 0; k < na; ++k) {
      const double aik = ap[i * na + k];
      const double *brow = bp + k * nb;
      for (int j = 0; j < nb; ++j)
        cp[j] += aik * brow[j];
    }
  }
}

void TMatrixD::AtMultB(const TMatrixD &a, const TMatrixD &b, int constr) {
  if (!PrepareProduct(*this, a, b, constr, "AtMultB",
                      a.GetNrows() == b.GetNrows() && a.GetRowLwb() == b.GetRowLwb(), a.GetNcols(), b.GetNcols(),
                      a.GetColLwb(), b.GetColLwb()))
    return;
  const int na = a.GetNcols(), nb = b.GetNcols();
  const double *ap = a.GetMatrixArray(), *bp = b.GetMatrixArray();
  double *cp = fMatrixArray;
  for (int i = 0; i < na; ++i, cp += nb) {
    for (int j = 0; j < nb; ++j)
      cp[j] = 0.0;
    for (int k = 0; k < a.GetNrows(); ++k) {
      const double aki = ap[k * na + i];
      const double *brow = bp + k * nb;
      for (int j = 0; j < nb; ++j)
        cp[j] += aki * brow[j];
    }
  }
}

void TMatrixD::AMultBt(const TMatrixD &a, const TMatrixD &b, int constr) {
  if (!PrepareProduct(*this, a, b, constr, "AMultBt",
                      a.GetNcols() == b.GetNcols() && a.GetColLwb() == b.GetColLwb(), a.GetNrows(), b.GetNrows(),
                      a.GetRowLwb(), b.GetRowLwb()))
    return;
  const int nk = a.GetNcols(), nb = b.GetNrows();
  const double *ap = a.GetMatrixArray(), *bp = b.GetMatrixArray();
  double *cp = fMatrixArray;
  for (int i = 0; i < a.GetNrows(); ++i)
    for (int j = 0; j < nb; ++j) {
      double sum = 0.0;
      for (int k = 0; k < nk; ++k)
        sum += ap[i * nk + k] * bp[j * nk + k];
      *cp++ = sum;
    }
}

// ---- in-place arithmetic ------------------------------------------------------------------

TMatrixD &TMatrixD::operator+=(double val) {
  if (MK_ASSERT(IsValid()))
    for (int i = 0; i < fNelems; ++i)
      fMatrixArray[i] += val;
  return *this;
}

TMatrixD &TMatrixD::operator-=(double val) {
  if (MK_ASSERT(IsValid()))
    for (int i = 0; i < fNelems; ++i)
      fMatrixArray[i] -= val;
  return *this;
}

TMatrixD &TMatrixD::operator*=(double val) {
  if (MK_ASSERT(IsValid()))
    for (int i = 0; i < fNelems; ++i)
      fMatrixArray[i] *= val;
  return *this;
}

TMatrixD &TMatrixD::operator+=(const TMatrixD &source) {
  AddElements(source, 1.0, "operator+=(const TMatrixD &)");
  return *this;
}

TMatrixD &TMatrixD::operator-=(const TMatrixD &source) {
  AddElements(source, -1.0, "operator=-(const TMatrixD &)");
  return *this;
}

TMatrixD &TMatrixD::operator*=(const TMatrixD &source) {
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(source.IsValid()))
    return *this;
  if (fNcols != source.GetNrows() || fColLwb != source.GetRowLwb() || fNcols != source.GetNcols() ||
      fColLwb != source.GetColLwb()) {
    Error("operator*=(const TMatrixD &)", "source matrix has wrong shape");
    Invalidate();
    return *this;
  }
  // Multiplying by itself needs the right operand as it was.
  std::unique_ptr<TMatrixD> copy;
  const TMatrixD *m = &source;
  if (this == &source) {
    copy = std::make_unique<TMatrixD>();
    copy->ResizeTo(source);
    *copy = source;
    m = copy.get();
  }
  double rowStack[100];
  std::unique_ptr<double[]> rowHeap;
  double *row = rowStack;
  if (fNcols > 100) {
    rowHeap.reset(new double[fNcols]);
    row = rowHeap.get();
  }
  const double *mp = m->GetMatrixArray();
  for (int i = 0; i < fNrows; ++i) {
    double *cp = fMatrixArray + i * fNcols;
    std::memcpy(row, cp, fNcols * sizeof(double));
    for (int j = 0; j < fNcols; ++j)
      cp[j] = 0.0;
    for (int k = 0; k < fNcols; ++k) {
      const double rk = row[k];
      const double *mrow = mp + k * fNcols;
      for (int j = 0; j < fNcols; ++j)
        cp[j] += rk * mrow[j];
    }
  }
  return *this;
}

namespace {

// Element (i, j) of `m` combined with the view element at position `pos(i, j)`.
template <class Op> void ScaleBy(TMatrixD &m, const double *vp, int inc, bool byColumn, Op op) {
  double *cp = m.GetMatrixArray();
  const int nr = m.GetNrows(), nc = m.GetNcols();
  for (int i = 0; i < nr; ++i)
    for (int j = 0; j < nc; ++j, ++cp)
      if (!op(*cp, vp[(byColumn ? j : i) * inc]))
        return;
}

bool Times(double &e, double v) {
  e *= v;
  return true;
}

bool DividedBy(double &e, double v) {
  if (!MK_ASSERT(v != 0.0))
    return false;
  e /= v;
  return true;
}

} // namespace

TMatrixD &TMatrixD::operator*=(const TMatrixDDiag_const &diag) {
  const TMatrixDBase *mt = diag.GetMatrix();
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(mt && mt->IsValid()))
    return *this;
  if (!MK_ASSERT(fNcols == diag.GetNdiags()) || fNcols != diag.GetNdiags()) {
    Error("operator*=(const TMatrixDDiag_const &)", "wrong diagonal length");
    Invalidate();
    return *this;
  }
  ScaleBy(*this, diag.GetPtr(), diag.GetInc(), true, Times);
  return *this;
}

TMatrixD &TMatrixD::operator/=(const TMatrixDDiag_const &diag) {
  const TMatrixDBase *mt = diag.GetMatrix();
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(mt && mt->IsValid()))
    return *this;
  if (fNcols != diag.GetNdiags()) {
    Error("operator/=(const TMatrixDDiag_const &)", "wrong diagonal length");
    Invalidate();
    return *this;
  }
  ScaleBy(*this, diag.GetPtr(), diag.GetInc(), true, DividedBy);
  return *this;
}

TMatrixD &TMatrixD::operator*=(const TMatrixDColumn_const &col) {
  const TMatrixDBase *mt = col.GetMatrix();
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(mt && mt->IsValid()))
    return *this;
  if (fNrows != mt->GetNrows()) {
    Error("operator*=(const TMatrixDColumn_const &)", "wrong column length");
    Invalidate();
    return *this;
  }
  ScaleBy(*this, col.GetPtr(), col.GetInc(), false, Times);
  return *this;
}

TMatrixD &TMatrixD::operator/=(const TMatrixDColumn_const &col) {
  const TMatrixDBase *mt = col.GetMatrix();
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(mt && mt->IsValid()))
    return *this;
  if (fNrows != mt->GetNrows()) {
    Error("operator/=(const TMatrixDColumn_const &)", "wrong column matrix");
    Invalidate();
    return *this;
  }
  ScaleBy(*this, col.GetPtr(), col.GetInc(), false, DividedBy);
  return *this;
}

TMatrixD &TMatrixD::operator*=(const TMatrixDRow_const &row) {
  const TMatrixDBase *mt = row.GetMatrix();
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(mt && mt->IsValid()))
    return *this;
  if (fNcols != mt->GetNcols()) {
    Error("operator*=(const TMatrixDRow_const &)", "wrong row length");
    Invalidate();
    return *this;
  }
  ScaleBy(*this, row.GetPtr(), row.GetInc(), true, Times);
  return *this;
}

TMatrixD &TMatrixD::operator/=(const TMatrixDRow_const &row) {
  const TMatrixDBase *mt = row.GetMatrix();
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(mt && mt->IsValid()))
    return *this;
  if (fNcols != mt->GetNcols()) {
    Error("operator/=(const TMatrixDRow_const &)", "wrong row length");
    Invalidate();
    return *this;
  }
  ScaleBy(*this, row.GetPtr(), row.GetInc(), true, DividedBy);
  return *this;
}

// ---- vector updates ------------------------------------------------------------------------

TMatrixD &TMatrixD::Rank1Update(const TVectorD &v, double alpha) {
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(v.IsValid()))
    return *this;
  if (v.GetNoElements() < std::max(fNrows, fNcols)) {
    Error("Rank1Update", "vector too short");
    Invalidate();
    return *this;
  }
  const double *pv = v.GetMatrixArray();
  double *mp = fMatrixArray;
  for (int i = 0; i < fNrows; ++i) {
    const double tmp = alpha * pv[i];
    for (int j = 0; j < fNcols; ++j)
      *mp++ += tmp * pv[j];
  }
  return *this;
}

TMatrixD &TMatrixD::Rank1Update(const TVectorD &v1, const TVectorD &v2, double alpha) {
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(v1.IsValid()) || !MK_ASSERT(v2.IsValid()))
    return *this;
  if (v1.GetNoElements() < fNrows) {
    Error("Rank1Update", "vector v1 too short");
    Invalidate();
    return *this;
  }
  if (v2.GetNoElements() < fNcols) {
    Error("Rank1Update", "vector v2 too short");
    Invalidate();
    return *this;
  }
  const double *p1 = v1.GetMatrixArray(), *p2 = v2.GetMatrixArray();
  double *mp = fMatrixArray;
  for (int i = 0; i < fNrows; ++i) {
    const double tmp = alpha * p1[i];
    for (int j = 0; j < fNcols; ++j)
      *mp++ += tmp * p2[j];
  }
  return *this;
}

TMatrixD &TMatrixD::NormByColumn(const TVectorD &v, const char *option) {
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(v.IsValid()))
    return *this;
  if (v.GetNoElements() < fNrows) {
    Error("NormByColumn", "vector shorter than matrix column");
    Invalidate();
    return *this;
  }
  ScaleBy(*this, v.GetMatrixArray(), 1, false, MkOptionHas(option, 'D') ? DividedBy : Times);
  return *this;
}

TMatrixD &TMatrixD::NormByRow(const TVectorD &v, const char *option) {
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(v.IsValid()))
    return *this;
  if (v.GetNoElements() < fNcols) {
    Error("NormByRow", "vector shorter than matrix column");
    Invalidate();
    return *this;
  }
  ScaleBy(*this, v.GetMatrixArray(), 1, true, MkOptionHas(option, 'D') ? DividedBy : Times);
  return *this;
}

// ---- inversion, transposition, determinant -----------------------------------------------

TMatrixD &TMatrixD::Invert(double *det) {
  if (MK_ASSERT(IsValid()))
    TDecompLU::InvertLU(*this, fTol, det);
  return *this;
}

TMatrixD &TMatrixD::InvertFast(double *det) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  switch (fNrows) {
  case 1: {
    if (fNrows != fNcols || fRowLwb != fColLwb) {
      Error("Invert()", "matrix should be square");
      Invalidate();
      break;
    }
    if (det)
      *det = fMatrixArray[0];
    if (fMatrixArray[0] == 0.0) {
      Error("InvertFast", "matrix is singular");
      Invalidate();
      break;
    }
    fMatrixArray[0] = 1.0 / fMatrixArray[0];
    break;
  }
  case 2:
    TMatrixDCramerInv::Inv2x2(*this, det);
    break;
  case 3:
    TMatrixDCramerInv::Inv3x3(*this, det);
    break;
  case 4:
    TMatrixDCramerInv::Inv4x4(*this, det);
    break;
  case 5:
    TMatrixDCramerInv::Inv5x5(*this, det);
    break;
  case 6:
    TMatrixDCramerInv::Inv6x6(*this, det);
    break;
  default:
    TDecompLU::InvertLU(*this, fTol, det);
    break;
  }
  return *this;
}

TMatrixD &TMatrixD::Transpose(const TMatrixD &source) {
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(source.IsValid()))
    return *this;
  if (this == &source) {
    if (fNrows == fNcols && fRowLwb == fColLwb) {
      for (int i = 0; i < fNrows; ++i)
        for (int j = i + 1; j < fNcols; ++j)
          std::swap(fMatrixArray[i * fNcols + j], fMatrixArray[j * fNcols + i]);
      return *this;
    }
    std::unique_ptr<double[]> old(new double[fNelems > 0 ? fNelems : 1]);
    if (fNelems > 0)
      std::memcpy(old.get(), fMatrixArray, fNelems * sizeof(double));
    const int oldNcols = fNcols, oldRowLwb = fRowLwb, oldColLwb = fColLwb;
    std::swap(fNrows, fNcols);
    std::swap(fRowLwb, fColLwb);
    for (int r = fRowLwb; r <= GetRowUpb(); ++r)
      for (int c = fColLwb; c <= GetColUpb(); ++c)
        (*this)(r, c) = old[(c - oldRowLwb) * oldNcols + (r - oldColLwb)];
    return *this;
  }
  if (fNrows != source.GetNcols() || fNcols != source.GetNrows() || fRowLwb != source.GetColLwb() ||
      fColLwb != source.GetRowLwb()) {
    Error("Transpose", "matrix has wrong shape");
    Invalidate();
    return *this;
  }
  const double *sp = source.GetMatrixArray();
  const int sc = source.GetNcols();
  double *tp = fMatrixArray;
  for (int i = 0; i < fNrows; ++i)
    for (int j = 0; j < fNcols; ++j)
      *tp++ = sp[j * sc + i];
  return *this;
}

double TMatrixD::Determinant() const {
  double d1, d2;
  Determinant(d1, d2);
  return d1 * std::pow(2.0, d2);
}

TMatrixD TMatrixD::EigenVectors(TVectorD &eigenValues) const {
  if (!IsSymmetric())
    Warning("EigenVectors(TVectorD &)", "Only real part of eigen-values will be returned");
  TMatrixDEigen eigen(*this);
  eigenValues.ResizeTo(fNrows);
  eigenValues = eigen.GetEigenValuesRe();
  return eigen.GetEigenVectors();
}

void TMatrixD::Determinant(double &d1, double &d2) const {
  TDecompLU lu(*this, fTol, 1);
  lu.Det(d1, d2);
}

// ---- free operators -------------------------------------------------------------------------

TMatrixD operator+(const TMatrixD &a, const TMatrixD &b) {
  TMatrixD target(a);
  target += b;
  return target;
}

TMatrixD operator+(const TMatrixD &a, double val) {
  TMatrixD target(a);
  target += val;
  return target;
}

TMatrixD operator+(double val, const TMatrixD &a) { return a + val; }

TMatrixD operator-(const TMatrixD &a, const TMatrixD &b) {
  TMatrixD target(a);
  target -= b;
  return target;
}

TMatrixD operator-(const TMatrixD &a, double val) {
  TMatrixD target(a);
  target -= val;
  return target;
}

TMatrixD operator-(double val, const TMatrixD &a) {
  TMatrixD tmp(a);
  tmp -= val;
  TMatrixD target(tmp);
  target *= -1.0;
  return target;
}

TMatrixD operator*(double val, const TMatrixD &a) {
  TMatrixD target(a);
  target *= val;
  return target;
}

TMatrixD operator*(const TMatrixD &a, double val) { return val * a; }

TMatrixD operator*(const TMatrixD &a, const TMatrixD &b) { return TMatrixD(a, TMatrixDBase::kMult, b); }

namespace {

// A matrix of 1.0 where the relation holds and 0.0 elsewhere, with a's bounds.
template <class Relation> TMatrixD Relate(const TMatrixD &a, const TMatrixD &b, const char *method, Relation rel) {
  TMatrixD target;
  if (!AreCompatible(a, b) || a.GetNoElements() != b.GetNoElements()) {
    TError::Error(method, "matrices not compatible");
    target.Invalidate();
    return target;
  }
  target.ResizeTo(a.GetRowLwb(), a.GetRowUpb(), a.GetColLwb(), a.GetColUpb(), -1);
  const double *ap = a.GetMatrixArray(), *bp = b.GetMatrixArray();
  double *tp = target.GetMatrixArray();
  for (int i = 0; i < a.GetNoElements(); ++i)
    tp[i] = rel(ap[i], bp[i]) ? 1.0 : 0.0;
  return target;
}

template <class Update> TMatrixD &UpdateWith(TMatrixD &target, const TMatrixD &source, const char *method, Update up) {
  if (!AreCompatible(target, source) || target.GetNoElements() != source.GetNoElements()) {
    TError::Error(method, "matrices not compatible");
    target.Invalidate();
    return target;
  }
  const double *sp = source.GetMatrixArray();
  double *tp = target.GetMatrixArray();
  for (int i = 0; i < target.GetNoElements(); ++i)
    if (!up(tp[i], sp[i]))
      break;
  return target;
}

} // namespace

TMatrixD operator&&(const TMatrixD &a, const TMatrixD &b) {
  return Relate(a, b, "operator&&(const TMatrixD&,const TMatrixD&)",
                [](double x, double y) { return x != 0.0 && y != 0.0; });
}
TMatrixD operator||(const TMatrixD &a, const TMatrixD &b) {
  return Relate(a, b, "operator||(const TMatrixD&,const TMatrixD&)",
                [](double x, double y) { return x != 0.0 || y != 0.0; });
}
TMatrixD operator>(const TMatrixD &a, const TMatrixD &b) {
  return Relate(a, b, "operator|(const TMatrixD&,const TMatrixD&)", [](double x, double y) { return x > y; });
}
TMatrixD operator>=(const TMatrixD &a, const TMatrixD &b) {
  return Relate(a, b, "operator>=(const TMatrixD&,const TMatrixD&)", [](double x, double y) { return x >= y; });
}
TMatrixD operator<=(const TMatrixD &a, const TMatrixD &b) {
  return Relate(a, b, "operator<=(const TMatrixD&,const TMatrixD&)", [](double x, double y) { return x <= y; });
}
TMatrixD operator<(const TMatrixD &a, const TMatrixD &b) {
  return Relate(a, b, "operator<(const TMatrixD&,const TMatrixD&)", [](double x, double y) { return x < y; });
}
TMatrixD operator!=(const TMatrixD &a, const TMatrixD &b) {
  return Relate(a, b, "operator!=(const TMatrixD&,const TMatrixD&)", [](double x, double y) { return x != y; });
}

TMatrixD &Add(TMatrixD &target, double scalar, const TMatrixD &source) {
  return UpdateWith(target, source, "Add(TMatrixD &,double,const TMatrixD &)", [scalar](double &t, double s) {
    t = s * scalar + t;
    return true;
  });
}

TMatrixD &ElementMult(TMatrixD &target, const TMatrixD &source) {
  return UpdateWith(target, source, "ElementMult(TMatrixD &,const TMatrixD &)", [](double &t, double s) {
    t *= s;
    return true;
  });
}

TMatrixD &ElementDiv(TMatrixD &target, const TMatrixD &source) {
  return UpdateWith(target, source, "ElementDiv(TMatrixD &,const TMatrixD &)", [](double &t, double s) {
    if (!MK_ASSERT(s != 0.0))
      return false;
    t /= s;
    return true;
  });
}
