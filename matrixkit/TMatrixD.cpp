#include "matrixkit/TMatrixD.h"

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
  switch (static_cast<unsigned>(op)) {
  case kZero:
    Allocate(prototype.GetNrows(), prototype.GetNcols(), prototype.GetRowLwb(), prototype.GetColLwb(), 1);
    break;
  case kUnit:
    Allocate(prototype.GetNrows(), prototype.GetNcols(), prototype.GetRowLwb(), prototype.GetColLwb(), 1);
    UnitMatrix();
    break;
  default:
    // Transposition, inversion and products are not available in this build.
    Error("TMatrixD(EMatrixCreatorOp1)", "operation %d not yet implemented", static_cast<int>(op));
    break;
  }
}

TMatrixD::TMatrixD(const TMatrixD &a, EMatrixCreatorsOp2 op, const TMatrixD &b) : fMatrixArray(nullptr) {
  Invalidate();
  if (!MK_ASSERT(a.IsValid()) || !MK_ASSERT(b.IsValid()))
    return;
  switch (static_cast<unsigned>(op)) {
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
    // Products and inversion are not available in this build.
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
