#include "matrixkit/TMatrixDSym.h"

#include "matrixkit/TDecompBK.h"
#include "matrixkit/TDecompLU.h"
#include "matrixkit/TMatrixDSymCramerInv.h"
#include "matrixkit/TMatrixDSymEigen.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Work copy of up to 100 doubles inside, larger on the heap.
class WorkCopy {
public:
  WorkCopy(const double *src, int n) : fPtr(fLocal) {
    if (n > 100) {
      fHeap.reset(new double[n]);
      fPtr = fHeap.get();
    }
    if (n > 0)
      std::memcpy(fPtr, src, static_cast<size_t>(n) * sizeof(double));
  }
  const double *Get() const { return fPtr; }

private:
  double fLocal[100];
  std::unique_ptr<double[]> fHeap;
  double *fPtr;
};

} // namespace

// ---- construction ---------------------------------------------------------------------

TMatrixDSym::TMatrixDSym(int no_rows) : fMatrixArray(nullptr) { Allocate(no_rows, no_rows, 0, 0, 1); }

TMatrixDSym::TMatrixDSym(int row_lwb, int row_upb) : fMatrixArray(nullptr) {
  const int n = row_upb - row_lwb + 1;
  Allocate(n, n, row_lwb, row_lwb, 1);
}

TMatrixDSym::TMatrixDSym(int no_rows, const double *data, const char *option) : fMatrixArray(nullptr) {
  Allocate(no_rows, no_rows);
  SetMatrixArray(data, option);
}

TMatrixDSym::TMatrixDSym(int row_lwb, int row_upb, const double *data, const char *option)
    : fMatrixArray(nullptr) {
  const int n = row_upb - row_lwb + 1;
  Allocate(n, n, row_lwb, row_lwb);
  SetMatrixArray(data, option);
}

TMatrixDSym::TMatrixDSym(const TMatrixDSym &a) : TMatrixDBase(), fMatrixArray(nullptr) {
  if (!MK_ASSERT(a.IsValid())) {
    Invalidate();
    return;
  }
  Allocate(a.fNrows, a.fNcols, a.fRowLwb, a.fColLwb);
  *this = a;
}

TMatrixDSym::TMatrixDSym(EMatrixCreatorsOp1 op, const TMatrixDSym &a) : fMatrixArray(nullptr) {
  if (!MK_ASSERT(this != &a))
    return;
  Invalidate();
  if (!MK_ASSERT(a.IsValid()))
    return;
  switch (static_cast<int>(op)) {
  case kZero:
    Allocate(a.fNrows, a.fNcols, a.fRowLwb, a.fColLwb, 1);
    break;
  case kUnit:
    Allocate(a.fNrows, a.fNcols, a.fRowLwb, a.fColLwb, 1);
    UnitMatrix();
    break;
  case kTransposed:
    Allocate(a.fNcols, a.fNrows, a.fColLwb, a.fRowLwb);
    Transpose(a);
    break;
  case kInverted: {
    Allocate(a.fNrows, a.fNcols, a.fRowLwb, a.fColLwb, 1);
    *this = a;
    const double oldTol = SetTol(DBL_MIN);
    TDecompBK bk(*this, fTol);
    bk.Invert(*this);
    SetTol(oldTol);
    break;
  }
  case kAtA:
    AtMultA(a, 1);
    break;
  default:
    Error("TMatrixDSym(EMatrixCreatorOp1,const TMatrixDSym)", "operation %d not yet implemented",
          static_cast<int>(op));
  }
}

TMatrixDSym::TMatrixDSym(EMatrixCreatorsOp1 op, const TMatrixD &a) : fMatrixArray(nullptr) {
  Invalidate();
  if (!MK_ASSERT(a.IsValid()))
    return;
  if (op == kAtA)
    AtMultA(a, 1);
  else
    Error("TMatrixDSym(EMatrixCreatorOp1,const TMatrixD)", "operation %d not yet implemented",
          static_cast<int>(op));
}

TMatrixDSym::TMatrixDSym(const TMatrixDSym &a, EMatrixCreatorsOp2 op, const TMatrixDSym &b)
    : fMatrixArray(nullptr) {
  Invalidate();
  if (!MK_ASSERT(a.IsValid()) || !MK_ASSERT(b.IsValid()))
    return;
  if (op == kPlus || op == kMinus) {
    Allocate(a.fNrows, a.fNcols, a.fRowLwb, a.fColLwb);
    *this = a;
    if (op == kPlus)
      *this += b;
    else
      *this -= b;
  } else {
    Error("TMatrixDSym(EMatrixCreatorOp2)", "operation %d not yet implemented", static_cast<int>(op));
  }
}

TMatrixDSym::~TMatrixDSym() {
  if (fIsOwner)
    Delete_m(fNelems, fMatrixArray);
  fMatrixArray = nullptr;
  fNelems = 0;
}

// ---- storage ------------------------------------------------------------------------------

void TMatrixDSym::Allocate(int no_rows, int no_cols, int row_lwb, int col_lwb, int init, int) {
  if (no_rows < 0 || no_cols < 0) {
    Error("Allocate", "no_rows=%d no_cols=%d", no_rows, no_cols);
    Invalidate();
    return;
  }
  MakeValid();
  fNrows = no_rows;
  fNcols = no_cols;
  fRowLwb = row_lwb;
  fColLwb = col_lwb;
  fNelems = no_rows * no_cols;
  fIsOwner = true;
  fTol = kDefaultTol;
  if (fNelems == 0) {
    fMatrixArray = nullptr;
    return;
  }
  fMatrixArray = New_m(fNelems);
  if (init)
    std::memset(fMatrixArray, 0, static_cast<size_t>(fNelems) * sizeof(double));
}

double *TMatrixDSym::New_m(int size) {
  if (size <= 0)
    return nullptr;
  if (size <= kSizeMax)
    return fDataStack;
  return new double[size];
}

void TMatrixDSym::Delete_m(int size, double *&m) {
  if (m) {
    if (size > kSizeMax)
      delete[] m;
    m = nullptr;
  }
}

int TMatrixDSym::Memcpy_m(double *newp, const double *oldp, int copySize, int newSize, int oldSize) {
  return MkMoveElements(newp, oldp, copySize, newSize, oldSize, kSizeMax);
}

TMatrixDSym &TMatrixDSym::Use(int row_lwb, int row_upb, double *data) {
  if (row_upb < row_lwb) {
    Error("Use", "row_upb=%d < row_lwb=%d", row_upb, row_lwb);
    Invalidate();
    return *this;
  }
  Clear("");
  fNrows = fNcols = row_upb - row_lwb + 1;
  fRowLwb = fColLwb = row_lwb;
  fNelems = fNrows * fNrows;
  fMatrixArray = data;
  fIsOwner = false;
  return *this;
}

TMatrixDBase &TMatrixDSym::Clear(const char *) {
  if (fIsOwner)
    Delete_m(fNelems, fMatrixArray);
  else
    fMatrixArray = nullptr;
  fNelems = 0;
  return *this;
}

TMatrixDBase &TMatrixDSym::SetRowIndexArray(int *) {
  MayNotUse("SetRowIndexArray(int *)");
  return *this;
}

TMatrixDBase &TMatrixDSym::SetColIndexArray(int *) {
  MayNotUse("SetColIndexArray(int *)");
  return *this;
}

TMatrixDSym &TMatrixDSym::Shift(int row_shift, int col_shift) {
  if (row_shift != col_shift) {
    Error("Shift", "row_shift != col_shift");
    Invalidate();
    return *this;
  }
  TMatrixDBase::Shift(row_shift, col_shift);
  return *this;
}

// ---- resizing -------------------------------------------------------------------------------

// The kept block: by position from the start (`byIndex` false, the old lower
// bound counts as 0) or by (row, column) index.
void TMatrixDSym::Reshape(int order, int lwb, bool byIndex) {
  if (fNelems < 1) {
    Allocate(order, order, lwb, lwb, 1);
    return;
  }
  if (order == fNrows && order == fNcols && (!byIndex || lwb == fRowLwb))
    return;
  if (order == 0) {
    fNrows = fNcols = 0;
    if (byIndex)
      fRowLwb = fColLwb = lwb;
    Clear("");
    return;
  }
  double *const oldData = fMatrixArray;
  const int oldN = fNrows, oldNelems = fNelems;
  const int oldLwb = byIndex ? fRowLwb : 0;
  Allocate(order, order, lwb, lwb);
  if (!MK_ASSERT(IsValid()))
    return;
  const int newLwb = byIndex ? lwb : 0;
  const int first = std::max(oldLwb, newLwb);
  const int last = std::min(oldLwb + oldN, newLwb + order) - 1;
  const int n = order;
  if (oldNelems <= kSizeMax && fNelems <= kSizeMax) {
    // Old and new share the in-object store: take the kept block aside.
    double aside[kSizeMax];
    std::memcpy(aside, oldData, static_cast<size_t>(oldNelems) * sizeof(double));
    std::memset(fMatrixArray, 0, static_cast<size_t>(fNelems) * sizeof(double));
    for (int i = first; i <= last; ++i)
      for (int j = first; j <= last; ++j)
        fMatrixArray[(i - newLwb) * n + (j - newLwb)] = aside[(i - oldLwb) * oldN + (j - oldLwb)];
  } else {
    std::memset(fMatrixArray, 0, static_cast<size_t>(fNelems) * sizeof(double));
    if (last >= first) {
      const size_t rowBytes = static_cast<size_t>(last - first + 1) * sizeof(double);
      for (int i = first; i <= last; ++i)
        std::memcpy(fMatrixArray + (i - newLwb) * n + (first - newLwb),
                    oldData + (i - oldLwb) * oldN + (first - oldLwb), rowBytes);
    }
    if (oldNelems > kSizeMax)
      delete[] oldData;
  }
}

TMatrixDSym &TMatrixDSym::ResizeTo(int nrows, int ncols, int) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  if (!fIsOwner) {
    Error("ResizeTo(int,int)", "Not owner of data array,cannot resize");
    Invalidate();
    return *this;
  }
  if (nrows != ncols) {
    Error("ResizeTo(int,int)", "nrows != ncols");
    Invalidate();
    return *this;
  }
  Reshape(nrows, 0, false);
  return *this;
}

TMatrixDSym &TMatrixDSym::ResizeTo(int row_lwb, int row_upb, int col_lwb, int col_upb, int) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  const char *problem = nullptr;
  if (!fIsOwner)
    problem = "Not owner of data array,cannot resize";
  else if (row_lwb != col_lwb)
    problem = "row_lwb != col_lwb";
  else if (row_upb != col_upb)
    problem = "row_upb != col_upb";
  if (problem) {
    Error("ResizeTo(int,int,int,int)", "%s", problem);
    Invalidate();
    return *this;
  }
  Reshape(row_upb - row_lwb + 1, row_lwb, true);
  return *this;
}

// ---- windows --------------------------------------------------------------------------------

TMatrixDSym &TMatrixDSym::GetSub(int row_lwb, int row_upb, TMatrixDSym &target, const char *option) const {
  if (!MK_ASSERT(IsValid()))
    return target;
  const char *problem = nullptr;
  if (row_lwb < fRowLwb || row_lwb > GetRowUpb())
    problem = "row_lwb out of bounds";
  else if (row_upb < fRowLwb || row_upb > GetRowUpb())
    problem = "row_upb out of bounds";
  else if (row_upb < row_lwb)
    problem = "row_upb < row_lwb";
  if (problem) {
    Error("GetSub", "%s", problem);
    target.Invalidate();
    return target;
  }
  const int nsub = row_upb - row_lwb + 1;
  const int lwbSub = MkOptionHas(option, 'S') ? 0 : row_lwb;
  target.ResizeTo(lwbSub, lwbSub + nsub - 1, lwbSub, lwbSub + nsub - 1, -1);
  if (!target.IsValid())
    return target;
  const double *ap = fMatrixArray + (row_lwb - fRowLwb) * fNcols + (row_lwb - fColLwb);
  double *bp = target.GetMatrixArray();
  for (int i = 0; i < nsub; ++i, ap += fNcols, bp += nsub)
    std::memcpy(bp, ap, static_cast<size_t>(nsub) * sizeof(double));
  return target;
}

TMatrixDBase &TMatrixDSym::GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, TMatrixDBase &target,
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
  const int nrowsSub = row_upb - row_lwb + 1, ncolsSub = col_upb - col_lwb + 1;
  const bool shift = MkOptionHas(option, 'S');
  const int rowLwbSub = shift ? 0 : row_lwb, colLwbSub = shift ? 0 : col_lwb;
  target.ResizeTo(rowLwbSub, rowLwbSub + nrowsSub - 1, colLwbSub, colLwbSub + ncolsSub - 1, -1);
  if (!target.IsValid())
    return target;
  if (target.GetRowIndexArray() && target.GetColIndexArray()) {
    for (int i = 0; i < nrowsSub; ++i)
      for (int j = 0; j < ncolsSub; ++j)
        target(i + rowLwbSub, j + colLwbSub) = (*this)(row_lwb + i, col_lwb + j);
  } else {
    const double *ap = fMatrixArray + (row_lwb - fRowLwb) * fNcols + (col_lwb - fColLwb);
    double *bp = target.GetMatrixArray();
    for (int i = 0; i < nrowsSub; ++i, ap += fNcols, bp += ncolsSub)
      std::memcpy(bp, ap, static_cast<size_t>(ncolsSub) * sizeof(double));
  }
  return target;
}

TMatrixDSym TMatrixDSym::GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb,
                                const char *option) const {
  TMatrixDSym tmp;
  GetSub(row_lwb, row_upb, col_lwb, col_upb, tmp, option);
  return tmp;
}

TMatrixDSym &TMatrixDSym::SetSub(int row_lwb, const TMatrixDBase &source) {
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(source.IsValid()))
    return *this;
  const char *problem = nullptr;
  if (!source.IsSymmetric())
    problem = "source matrix is not symmetric";
  else if (row_lwb < fRowLwb || row_lwb > GetRowUpb())
    problem = "row_lwb outof bounds";
  else if (row_lwb + source.GetNrows() > fRowLwb + fNrows)
    problem = "source matrix too large";
  if (problem) {
    Error("SetSub", "%s", problem);
    Invalidate();
    return *this;
  }
  const int n = source.GetNrows();
  if (source.GetRowIndexArray() && source.GetColIndexArray()) {
    const int slwb = source.GetRowLwb();
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        (*this)(row_lwb + i, row_lwb + j) = source(slwb + i, slwb + j);
  } else if (n > 0) {
    const double *bp = source.GetMatrixArray();
    double *ap = fMatrixArray + (row_lwb - fRowLwb) * fNcols + (row_lwb - fColLwb);
    for (int i = 0; i < n; ++i, bp += n, ap += fNcols)
      std::memmove(ap, bp, static_cast<size_t>(n) * sizeof(double));
  }
  return *this;
}

TMatrixDSym &TMatrixDSym::SetSub(int row_lwb, int col_lwb, const TMatrixDBase &source) {
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(source.IsValid()))
    return *this;
  const char *problem = nullptr;
  if (row_lwb < fRowLwb || row_lwb > GetRowUpb())
    problem = "row_lwb out of bounds";
  else if (col_lwb < fColLwb || col_lwb > GetColUpb())
    problem = "col_lwb out of bounds";
  else if (row_lwb + source.GetNrows() > fRowLwb + fNrows || col_lwb + source.GetNcols() > fRowLwb + fNrows)
    problem = "source matrix too large";
  if (problem) {
    Error("SetSub", "%s", problem);
    Invalidate();
    return *this;
  }
  if (row_lwb < col_lwb)
    return *this;
  const int nr = source.GetNrows(), nc = source.GetNcols();
  const int srl = source.GetRowLwb(), scl = source.GetColLwb();
  for (int i = 0; i < nr; ++i)
    for (int j = 0; j < nc && col_lwb + j <= row_lwb + i; ++j)
      (*this)(row_lwb + i, col_lwb + j) = source(srl + i, scl + j);
  for (int j = 0; j < nc; ++j)
    for (int i = nr - 1; i >= 0 && row_lwb + i > col_lwb + j; --i)
      (*this)(col_lwb + j, row_lwb + i) = source(srl + i, scl + j);
  return *this;
}

// ---- assignment -------------------------------------------------------------------------------

TMatrixDSym &TMatrixDSym::operator=(const TMatrixDSym &a) {
  if (!AreCompatible(*this, a, 0)) {
    Error("operator=", "matrices not compatible");
    Invalidate();
    return *this;
  }
  if (this != &a) {
    TLAObject::operator=(a);
    if (fNelems > 0)
      std::memcpy(fMatrixArray, a.fMatrixArray, static_cast<size_t>(fNelems) * sizeof(double));
  }
  return *this;
}

TMatrixDSym &TMatrixDSym::operator=(double val) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  std::fill(fMatrixArray, fMatrixArray + fNelems, val);
  return *this;
}

// ---- arithmetic -------------------------------------------------------------------------------

TMatrixDSym &TMatrixDSym::Transpose(const TMatrixDSym &source) {
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(source.IsValid()))
    return *this;
  if (fNrows != source.fNcols || fRowLwb != source.fColLwb) {
    Error("Transpose", "matrix has wrong shape");
    Invalidate();
    return *this;
  }
  *this = source;
  return *this;
}

void TMatrixDSym::AtMultA(const TMatrixD &a, int constr) {
  if (!MK_ASSERT(a.IsValid()))
    return;
  const int ncolsA = a.GetNcols(), nrowsA = a.GetNrows();
  if (constr)
    Allocate(ncolsA, ncolsA, a.GetColLwb(), a.GetColLwb(), 1);
  else if (!MK_ASSERT(fNrows == ncolsA && fNelems == ncolsA * ncolsA))
    return;
  const double *ap = a.GetMatrixArray();
  double *cp = fMatrixArray;
  int written = 0;
  for (int p = 0; p < ncolsA; ++p)
    for (int s = 0; s < ncolsA; ++s) {
      double sum = 0.0;
      for (int k = 0; k < nrowsA; ++k)
        sum += ap[k * ncolsA + p] * ap[k * ncolsA + s];
      cp[written++] = sum;
    }
  MK_ASSERT(written == fNelems);
}

void TMatrixDSym::AtMultA(const TMatrixDSym &a, int constr) {
  if (!MK_ASSERT(a.IsValid()))
    return;
  const int n = a.GetNrows();
  if (constr)
    Allocate(n, n, a.GetColLwb(), a.GetColLwb(), 1);
  else if (!MK_ASSERT(fNrows == n && fNelems == n * n))
    return;
  const double *ap = a.GetMatrixArray();
  double *cp = fMatrixArray;
  // Row r's elements on and right of the diagonal are the left factors.
  for (int r = 0; r < n; ++r) {
    const double *arow = ap + r * n;
    for (int j = 0; j < n; ++j) {
      const double arj = arow[j];
      cp[r * n + j] += arow[r] * arj;
      double s = 0.0;
      for (int m = r + 1; m < n; ++m) {
        cp[m * n + j] += arow[m] * arj;
        s += ap[m * n + j] * arow[m];
      }
      cp[r * n + j] += s;
    }
  }
}

TMatrixDSym &TMatrixDSym::Invert(double *det) {
  if (det)
    *det = Determinant();
  TDecompBK bk(*this, fTol);
  bk.Invert(*this);
  return *this;
}

TMatrixDSym &TMatrixDSym::InvertFast(double *det) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  bool ok = true;
  switch (fNrows) {
  case 1: {
    const double v = fMatrixArray[0];
    if (det)
      *det = v;
    if (v == 0.0)
      Invalidate();
    else
      fMatrixArray[0] = 1.0 / v;
    return *this;
  }
  case 2:
    ok = TMatrixDSymCramerInv::Inv2x2(*this, det);
    break;
  case 3:
    ok = TMatrixDSymCramerInv::Inv3x3(*this, det);
    break;
  case 4:
    ok = TMatrixDSymCramerInv::Inv4x4(*this, det);
    break;
  case 5:
    ok = TMatrixDSymCramerInv::Inv5x5(*this, det);
    break;
  case 6:
    TMatrixDSymCramerInv::Inv6x6(*this, det);
    break;
  default:
    return Invert(det);
  }
  // A singular matrix must not come back looking inverted.
  if (!ok)
    Invalidate();
  return *this;
}

void TMatrixDSym::Determinant(double &d1, double &d2) const {
  TMatrixD general;
  if (fNrows > 0 && fMatrixArray)
    general.Use(fRowLwb, GetRowUpb(), fColLwb, GetColUpb(), const_cast<double *>(fMatrixArray));
  TDecompLU lu(general, fTol, 1);
  lu.Det(d1, d2);
}

double TMatrixDSym::Determinant() const {
  double d1, d2;
  Determinant(d1, d2);
  if (std::fabs(d2) > 52.0)
    TError::Warning("TMatrixDSym::Determinant", "Determinant under/over-flows double: det= %.4f 2^%.0f", d1,
                    d2);
  return d1 * std::pow(2.0, d2);
}

TMatrixDSym &TMatrixDSym::Rank1Update(const TVectorD &v, double alpha) {
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(v.IsValid()))
    return *this;
  if (v.GetNoElements() < fNrows) {
    Error("Rank1Update", "vector too short");
    Invalidate();
    return *this;
  }
  const double *pv = v.GetMatrixArray();
  const int n = fNrows;
  double *mp = fMatrixArray;
  for (int i = 0; i < n; ++i) {
    const double t = pv[i] * alpha;
    double *row = mp + i * n;
    row[i] += pv[i] * t;
    for (int j = i + 1; j < n; ++j) {
      const double inc = pv[j] * t;
      row[j] += inc;
      mp[j * n + i] += inc;
    }
  }
  return *this;
}

void TMatrixDSym::SimilarityWalk(const TMatrixD &ba, const double *bp, int m, int nl, bool transposed) {
  const double *bap = ba.GetMatrixArray();
  const int nba = ba.GetNcols();
  long long written = 0;
  if (bap) {
    for (int i = 0; i < m; ++i)
      for (int k = i; k < m; ++k) {
        double sum = 0.0;
        for (int l = 0; l < nl; ++l)
          sum += bap[i * nba + l] * (transposed ? bp[l * m + k] : bp[k * nl + l]);
        fMatrixArray[i * m + k] = sum;
        ++written;
      }
  }
  if (!MK_ASSERT(written == static_cast<long long>(m) * (m + 1) / 2))
    return;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < i; ++j)
      fMatrixArray[i * m + j] = fMatrixArray[j * m + i];
}

TMatrixDSym &TMatrixDSym::Similarity(const TMatrixD &b) {
  const TMatrixD ba(b, TMatrixDBase::kMult, *this);
  const int m = b.GetNrows();
  if (m != fNrows) {
    ResizeTo(m, m, -1);
    if (!IsValid())
      return *this;
  }
  SimilarityWalk(ba, b.GetMatrixArray(), m, b.GetNcols(), false);
  return *this;
}

TMatrixDSym &TMatrixDSym::Similarity(const TMatrixDSym &b) {
  const TMatrixD ba(b, TMatrixDBase::kMult, *this);
  SimilarityWalk(ba, b.GetMatrixArray(), fNrows, b.GetNcols(), false);
  return *this;
}

TMatrixDSym &TMatrixDSym::SimilarityT(const TMatrixD &b) {
  const TMatrixD ba(b, TMatrixDBase::kTransposeMult, *this);
  const int m = b.GetNcols();
  if (m != fNcols) {
    ResizeTo(m, m, -1);
    if (!IsValid())
      return *this;
  }
  SimilarityWalk(ba, b.GetMatrixArray(), m, b.GetNrows(), true);
  return *this;
}

TMatrixDSym &TMatrixDSym::operator+=(double val) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  for (int i = 0; i < fNelems; ++i)
    fMatrixArray[i] += val;
  return *this;
}

TMatrixDSym &TMatrixDSym::operator-=(double val) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  for (int i = 0; i < fNelems; ++i)
    fMatrixArray[i] -= val;
  return *this;
}

TMatrixDSym &TMatrixDSym::operator*=(double val) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  for (int i = 0; i < fNelems; ++i)
    fMatrixArray[i] *= val;
  return *this;
}

namespace {

// Walks b's upper triangle; the target's lower element (j, i) is updated
// before the upper one (i, j), each from b(i, j).
template <class Update>
bool UpperWalk(TMatrixDSym &t, const TMatrixDSym &b, const char *method, bool ownError, Update up) {
  if (!AreCompatible(t, b, 0)) {
    if (ownError)
      t.Error(method, "matrices not compatible");
    else
      TError::Error(method, "matrices not compatible");
    t.Invalidate();
    return false;
  }
  const int n = t.GetNrows();
  double *tp = t.GetMatrixArray();
  const double *bp = b.GetMatrixArray();
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      const double u = bp[i * n + j];
      if (j > i && !up(tp[j * n + i], u))
        return false;
      if (!up(tp[i * n + j], u))
        return false;
    }
  return true;
}

} // namespace

TMatrixDSym &TMatrixDSym::operator+=(const TMatrixDSym &source) {
  UpperWalk(*this, source, "operator+=", true, [](double &t, double u) {
    t += u;
    return true;
  });
  return *this;
}

TMatrixDSym &TMatrixDSym::operator-=(const TMatrixDSym &source) {
  UpperWalk(*this, source, "operator-=", true, [](double &t, double u) {
    t -= u;
    return true;
  });
  return *this;
}

TMatrixDSym &TMatrixDSym::Apply(const TElementActionD &action) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  const int n = fNrows;
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      double &e = fMatrixArray[i * n + j];
      action.Operate(e);
      if (j > i)
        fMatrixArray[j * n + i] = e;
    }
  return *this;
}

TMatrixDSym &TMatrixDSym::Apply(const TElementPosActionD &action) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  const int n = fNrows;
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      action.fCurRow = fRowLwb + i;
      action.fCurCol = fColLwb + j;
      double &e = fMatrixArray[i * n + j];
      action.Operate(e);
      if (j > i)
        fMatrixArray[j * n + i] = e;
    }
  return *this;
}

TMatrixDSym &TMatrixDSym::Randomize(double alpha, double beta, double &seed) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  if (fNrows != fNcols || fRowLwb != fColLwb) {
    Error("Randomize(double,double,double &", "matrix should be square");
    Invalidate();
    return *this;
  }
  const double scale = beta - alpha, shift = alpha / scale;
  const int n = fNrows;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      const double x = (Drand(seed) + shift) * scale;
      fMatrixArray[i * n + j] = x;
      if (j != i)
        fMatrixArray[j * n + i] = x;
    }
  return *this;
}

TMatrixDSym &TMatrixDSym::RandomizePD(double alpha, double beta, double &seed) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  if (fNrows != fNcols || fRowLwb != fColLwb) {
    Error("RandomizeSym(double,double,double &", "matrix should be square");
    Invalidate();
    return *this;
  }
  const double scale = beta - alpha, shift = alpha / scale;
  const int n = fNrows;
  double *a = fMatrixArray;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j)
      a[i * n + j] = (Drand(seed) + shift) * scale;
  // L * L^T from the last row up, so every element of L is read before it is overwritten.
  for (int i = n - 1; i >= 0; --i)
    for (int j = i; j >= 0; --j) {
      double c = a[i * n + j] * a[j * n + j];
      for (int k = j - 1; k >= 0; --k)
        c += a[i * n + k] * a[j * n + k];
      a[i * n + j] = c;
      if (j != i)
        a[j * n + i] = c;
    }
  return *this;
}

TMatrixD TMatrixDSym::EigenVectors(TVectorD &eigenValues) const {
  TMatrixDSymEigen eigen(*this);
  eigenValues.ResizeTo(fNrows);
  eigenValues = eigen.GetEigenValues();
  return eigen.GetEigenVectors();
}

// ---- free operators on symmetric operands ------------------------------------------------------

bool operator==(const TMatrixDSym &a, const TMatrixDSym &b) {
  if (!AreCompatible(a, b, 0))
    return false;
  return a.GetNoElements() == 0 || std::memcmp(a.GetMatrixArray(), b.GetMatrixArray(),
                                               static_cast<size_t>(a.GetNoElements()) * sizeof(double)) == 0;
}

TMatrixDSym operator+(const TMatrixDSym &a, const TMatrixDSym &b) {
  TMatrixDSym t(a);
  t += b;
  return t;
}

TMatrixDSym operator+(const TMatrixDSym &a, double val) {
  TMatrixDSym t(a);
  t += val;
  return t;
}

TMatrixDSym operator+(double val, const TMatrixDSym &a) { return a + val; }

TMatrixDSym operator-(const TMatrixDSym &a, const TMatrixDSym &b) {
  TMatrixDSym t(a);
  t -= b;
  return t;
}

TMatrixDSym operator-(const TMatrixDSym &a, double val) {
  TMatrixDSym t(a);
  t -= val;
  return t;
}

TMatrixDSym operator-(double val, const TMatrixDSym &a) {
  TMatrixDSym t(a);
  t -= val;
  TMatrixDSym r(t);
  r *= -1.0;
  return r;
}

TMatrixDSym operator*(const TMatrixDSym &a, double val) {
  TMatrixDSym t(a);
  t *= val;
  return t;
}

TMatrixDSym operator*(double val, const TMatrixDSym &a) { return a * val; }

namespace {

template <class Relation>
TMatrixDSym RelateSym(const TMatrixDSym &a, const TMatrixDSym &b, const char *method, Relation rel) {
  TMatrixDSym r;
  if (!AreCompatible(a, b, 0)) {
    TError::Error(method, "matrices not compatible");
    r.Invalidate();
    return r;
  }
  r.ResizeTo(a.GetRowLwb(), a.GetRowUpb(), a.GetColLwb(), a.GetColUpb(), -1);
  const int n = a.GetNrows();
  const double *ap = a.GetMatrixArray(), *bp = b.GetMatrixArray();
  double *rp = r.GetMatrixArray();
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      const double bij = bp[i * n + j];
      if (j > i)
        rp[j * n + i] = rel(ap[j * n + i], bij) ? 1.0 : 0.0;
      rp[i * n + j] = rel(ap[i * n + j], bij) ? 1.0 : 0.0;
    }
  return r;
}

bool BothNonZero(double x, double y) { return x != 0.0 && y != 0.0; }
bool EitherNonZero(double x, double y) { return x != 0.0 || y != 0.0; }
bool Greater(double x, double y) { return x > y; }
bool GreaterEq(double x, double y) { return x >= y; }
bool LessEq(double x, double y) { return x <= y; }
bool Less(double x, double y) { return x < y; }
bool Differ(double x, double y) { return x != y; }

} // namespace

TMatrixDSym operator&&(const TMatrixDSym &a, const TMatrixDSym &b) {
  return RelateSym(a, b, "operator&&(const TMatrixDSym&,const TMatrixDSym&)", BothNonZero);
}
TMatrixDSym operator||(const TMatrixDSym &a, const TMatrixDSym &b) {
  return RelateSym(a, b, "operator||(const TMatrixDSym&,const TMatrixDSym&)", EitherNonZero);
}
TMatrixDSym operator>(const TMatrixDSym &a, const TMatrixDSym &b) {
  return RelateSym(a, b, "operator>(const TMatrixDSym&,const TMatrixDSym&)", Greater);
}
TMatrixDSym operator>=(const TMatrixDSym &a, const TMatrixDSym &b) {
  return RelateSym(a, b, "operator>=(const TMatrixDSym&,const TMatrixDSym&)", GreaterEq);
}
TMatrixDSym operator<=(const TMatrixDSym &a, const TMatrixDSym &b) {
  return RelateSym(a, b, "operator<=(const TMatrixDSym&,const TMatrixDSym&)", LessEq);
}
TMatrixDSym operator<(const TMatrixDSym &a, const TMatrixDSym &b) {
  return RelateSym(a, b, "operator<(const TMatrixDSym&,const TMatrixDSym&)", Less);
}

TMatrixDSym &Add(TMatrixDSym &target, double scalar, const TMatrixDSym &source) {
  UpperWalk(target, source, "Add", false, [scalar](double &t, double u) {
    t += u * scalar;
    return true;
  });
  return target;
}

TMatrixDSym &ElementMult(TMatrixDSym &target, const TMatrixDSym &source) {
  UpperWalk(target, source, "ElementMult", false, [](double &t, double u) {
    t *= u;
    return true;
  });
  return target;
}

TMatrixDSym &ElementDiv(TMatrixDSym &target, const TMatrixDSym &source) {
  if (!AreCompatible(target, source, 0)) {
    TError::Error("ElementDiv", "matrices not compatible");
    target.Invalidate();
    return target;
  }
  const int n = target.GetNrows();
  double *tp = target.GetMatrixArray();
  const double *bp = source.GetMatrixArray();
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      const double u = bp[i * n + j];
      if (!MK_ASSERT(u != 0.0))
        return target;
      if (j > i)
        tp[j * n + i] /= u;
      tp[i * n + j] /= u;
    }
  return target;
}

// ---- products and sums with a general matrix ------------------------------------------------------

// Products and sums with a symmetric operand written into a general target
// (set up first when `constr` is non-zero, otherwise accumulated into what
// it holds): the general matrix's members with symmetric operands.
namespace {
namespace MkSym {

namespace {

// Shape and aliasing checks of the products with a symmetric operand; true
// when the product may be accumulated into t.
bool Prepare(TMatrixD &t, const TMatrixDBase &a, const TMatrixDBase &b, int constr, const char *method,
             bool shapeOk, int nrows, int ncols, int rowLwb, int colLwb, const TMatrixDBase *generalLeft,
             const TMatrixDBase *generalRight) {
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
void RowTimesSym(double *trow, const double *arow, int astride, const double *sp, int n) {
  for (int j = 0; j < n; ++j) {
    const double aij = arow[j * astride];
    const double *srow = sp + j * n;
    trow[j] += aij * srow[j];
    double s = 0.0;
    for (int k = j + 1; k < n; ++k) {
      trow[k] += aij * srow[k];
      s += srow[k] * arow[k * astride];
    }
    trow[j] += s;
  }
}

} // namespace

void AMultB(TMatrixD &t, const TMatrixD &a, const TMatrixDSym &s, int constr, const char *method = "AMultB") {
  if (!Prepare(t, a, s, constr, method, a.GetNcols() == s.GetNrows() && a.GetColLwb() == s.GetRowLwb(),
               a.GetNrows(), s.GetNcols(), a.GetRowLwb(), s.GetColLwb(), &a, nullptr))
    return;
  const int n = s.GetNrows();
  const double *ap = a.GetMatrixArray(), *sp = s.GetMatrixArray();
  double *tp = t.GetMatrixArray();
  for (int i = 0; i < a.GetNrows(); ++i)
    RowTimesSym(tp + i * n, ap + i * n, 1, sp, n);
}

void AtMultB(TMatrixD &t, const TMatrixD &a, const TMatrixDSym &s, int constr) {
  if (!Prepare(t, a, s, constr, "AtMultB", a.GetNrows() == s.GetNrows() && a.GetRowLwb() == s.GetRowLwb(),
               a.GetNcols(), s.GetNcols(), a.GetColLwb(), s.GetColLwb(), &a, nullptr))
    return;
  const int n = s.GetNrows(), na = a.GetNcols();
  const double *ap = a.GetMatrixArray(), *sp = s.GetMatrixArray();
  double *tp = t.GetMatrixArray();
  for (int i = 0; i < na; ++i)
    RowTimesSym(tp + i * n, ap + i, na, sp, n);
}

namespace {

// target += S x B (B(k, j) at bp[k * kStride + j * jStride]).
void SymTimes(double *tp, const double *sp, int n, const double *bp, int ncolsB, int kStride, int jStride) {
  for (int i = 0; i < n; ++i) {
    const double *srow = sp + i * n;
    for (int j = 0; j < ncolsB; ++j) {
      const double c = bp[i * kStride + j * jStride];
      tp[i * ncolsB + j] += srow[i] * c;
      double s = 0.0;
      for (int k = i + 1; k < n; ++k) {
        tp[k * ncolsB + j] += srow[k] * c;
        s += bp[k * kStride + j * jStride] * srow[k];
      }
      tp[i * ncolsB + j] += s;
    }
  }
}

} // namespace

void AMultB(TMatrixD &t, const TMatrixDSym &s, const TMatrixD &b, int constr, const char *method = "AMultB") {
  if (!Prepare(t, s, b, constr, method, s.GetNcols() == b.GetNrows() && s.GetColLwb() == b.GetRowLwb(),
               s.GetNrows(), b.GetNcols(), s.GetRowLwb(), b.GetColLwb(), nullptr, &b))
    return;
  SymTimes(t.GetMatrixArray(), s.GetMatrixArray(), s.GetNrows(), b.GetMatrixArray(), b.GetNcols(),
           b.GetNcols(), 1);
}

void AMultB(TMatrixD &t, const TMatrixDSym &s, const TMatrixDSym &b, int constr,
            const char *method = "AMultB") {
  if (!Prepare(t, s, b, constr, method, s.GetNcols() == b.GetNrows() && s.GetColLwb() == b.GetRowLwb(),
               s.GetNrows(), b.GetNcols(), s.GetRowLwb(), b.GetColLwb(), nullptr, nullptr))
    return;
  SymTimes(t.GetMatrixArray(), s.GetMatrixArray(), s.GetNrows(), b.GetMatrixArray(), b.GetNcols(),
           b.GetNcols(), 1);
}

void AMultBt(TMatrixD &t, const TMatrixDSym &s, const TMatrixD &b, int constr) {
  if (!Prepare(t, s, b, constr, "AMultBt", s.GetNcols() == b.GetNcols() && s.GetColLwb() == b.GetColLwb(),
               s.GetNrows(), b.GetNrows(), s.GetRowLwb(), b.GetRowLwb(), nullptr, &b))
    return;
  SymTimes(t.GetMatrixArray(), s.GetMatrixArray(), s.GetNrows(), b.GetMatrixArray(), b.GetNrows(), 1,
           b.GetNcols());
}

void AddInto(TMatrixD &t, const TMatrixDSym &s, double sign, const char *method) {
  if (!AreCompatible(t, s, 0)) {
    t.Error(method, "matrices not compatible");
    t.Invalidate();
    return;
  }
  const int n = s.GetNrows();
  double *tp = t.GetMatrixArray();
  const double *sp = s.GetMatrixArray();
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      const double u = sign * sp[i * n + j];
      tp[i * n + j] += u;
      if (j > i)
        tp[j * n + i] += u;
    }
}

void MultInPlace(TMatrixD &t, const TMatrixDSym &s) {
  if (!MK_ASSERT(t.IsValid()) || !MK_ASSERT(s.IsValid()))
    return;
  if (s.GetNrows() != t.GetNcols() || s.GetRowLwb() != t.GetColLwb()) {
    t.Error("operator*=(const TMatrixDSym &)", "source matrix has wrong shape");
    t.Invalidate();
    return;
  }
  const int nc = t.GetNcols();
  const double *sp = s.GetMatrixArray();
  double *tp = t.GetMatrixArray();
  for (int i = 0; i < t.GetNrows(); ++i) {
    WorkCopy row(tp + i * nc, nc);
    const double *rp = row.Get();
    for (int j = 0; j < nc; ++j) {
      double sum = 0.0;
      for (int k = 0; k < nc; ++k)
        sum += rp[k] * sp[k * nc + j];
      tp[i * nc + j] = sum;
    }
  }
}

void MultVector(TVectorD &v, const TMatrixDSym &a) {
  if (!MK_ASSERT(v.IsValid()) || !MK_ASSERT(a.IsValid()))
    return;
  if (a.GetNcols() != v.GetNrows() || a.GetColLwb() != v.GetLwb()) {
    v.Error("operator*=(const TMatrixDSym &)", "vector and matrix incompatible");
    v.Invalidate();
    return;
  }
  const int n = v.GetNrows();
  double *vp = v.GetMatrixArray();
  WorkCopy work(vp, n);
  const double *wp = work.Get();
  const double *ap = a.GetMatrixArray();
  for (int i = 0; i < n; ++i)
    vp[i] = 0.0;
  for (int i = 0; i < n; ++i) {
    const double w = wp[i];
    const double *arow = ap + i * n;
    double s = 0.0;
    vp[i] += arow[i] * w;
    for (int j = i + 1; j < n; ++j) {
      vp[j] += arow[j] * w;
      s += arow[j] * wp[j];
    }
    vp[i] += s;
  }
}

void CopyInto(TMatrixD &t, const TMatrixDSym &s, const char *method) {
  if (!AreCompatible(t, s, 0)) {
    t.Error(method, "matrices not compatible");
    t.Invalidate();
    return;
  }
  if (s.GetNoElements() > 0 && t.GetMatrixArray() != s.GetMatrixArray()) {
    TLAObject &base = t;
    base = s;
    std::memcpy(t.GetMatrixArray(), s.GetMatrixArray(),
                static_cast<size_t>(s.GetNoElements()) * sizeof(double));
  }
}

} // namespace MkSym
} // namespace

namespace {

template <class Relation>
TMatrixD RelateMixed(const TMatrixD &a, const TMatrixDSym &b, const char *method, Relation rel) {
  TMatrixD r;
  if (!AreCompatible(a, b, 0)) {
    TError::Error(method, "matrices not compatible");
    r.Invalidate();
    return r;
  }
  r.ResizeTo(a.GetRowLwb(), a.GetRowUpb(), a.GetColLwb(), a.GetColUpb(), -1);
  const int n = a.GetNrows();
  const double *ap = a.GetMatrixArray(), *bp = b.GetMatrixArray();
  double *rp = r.GetMatrixArray();
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      const double bij = bp[i * n + j];
      if (j > i)
        rp[j * n + i] = rel(ap[j * n + i], bij) ? 1.0 : 0.0;
      rp[i * n + j] = rel(ap[i * n + j], bij) ? 1.0 : 0.0;
    }
  return r;
}

template <class Update>
TMatrixD &UpdateMixed(TMatrixD &t, const TMatrixDSym &s, const char *method, Update up) {
  if (!AreCompatible(t, s, 0)) {
    TError::Error(method, "matrices not compatible");
    t.Invalidate();
    return t;
  }
  const int n = s.GetNrows();
  double *tp = t.GetMatrixArray();
  const double *sp = s.GetMatrixArray();
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      const double u = sp[i * n + j];
      if (!up(tp[i * n + j], u, true))
        return t;
      if (j > i)
        up(tp[j * n + i], u, false);
    }
  return t;
}

} // namespace

TMatrixD operator+(const TMatrixD &a, const TMatrixDSym &b) {
  TMatrixD t(a);
  t += b;
  return t;
}

TMatrixD operator+(const TMatrixDSym &a, const TMatrixD &b) { return b + a; }

TMatrixD operator-(const TMatrixD &a, const TMatrixDSym &b) {
  TMatrixD t(a);
  t -= b;
  return t;
}

TMatrixD operator-(const TMatrixDSym &a, const TMatrixD &b) {
  TMatrixD t(b);
  t -= a;
  TMatrixD r(t);
  r *= -1.0;
  return r;
}

TMatrixD operator*(const TMatrixD &a, const TMatrixDSym &b) { return TMatrixD(a, TMatrixDBase::kMult, b); }
TMatrixD operator*(const TMatrixDSym &a, const TMatrixD &b) { return TMatrixD(a, TMatrixDBase::kMult, b); }
TMatrixD operator*(const TMatrixDSym &a, const TMatrixDSym &b) { return TMatrixD(a, TMatrixDBase::kMult, b); }

TMatrixD operator&&(const TMatrixD &a, const TMatrixDSym &b) {
  return RelateMixed(a, b, "operator&&(const TMatrixD&,const TMatrixDSym&)", BothNonZero);
}
TMatrixD operator||(const TMatrixD &a, const TMatrixDSym &b) {
  return RelateMixed(a, b, "operator||(const TMatrixD&,const TMatrixDSym&)", EitherNonZero);
}
TMatrixD operator>(const TMatrixD &a, const TMatrixDSym &b) {
  return RelateMixed(a, b, "operator>(const TMatrixD&,const TMatrixDSym&)", Greater);
}
TMatrixD operator>=(const TMatrixD &a, const TMatrixDSym &b) {
  return RelateMixed(a, b, "operator>=(const TMatrixD&,const TMatrixDSym&)", GreaterEq);
}
TMatrixD operator<=(const TMatrixD &a, const TMatrixDSym &b) {
  return RelateMixed(a, b, "operator<=(const TMatrixD&,const TMatrixDSym&)", LessEq);
}
TMatrixD operator<(const TMatrixD &a, const TMatrixDSym &b) {
  return RelateMixed(a, b, "operator<(const TMatrixD&,const TMatrixDSym&)", Less);
}
TMatrixD operator!=(const TMatrixD &a, const TMatrixDSym &b) {
  return RelateMixed(a, b, "operator!=(const TMatrixD&,const TMatrixDSym&)", Differ);
}
TMatrixD operator&&(const TMatrixDSym &a, const TMatrixD &b) { return b && a; }
TMatrixD operator||(const TMatrixDSym &a, const TMatrixD &b) { return b || a; }
TMatrixD operator!=(const TMatrixDSym &a, const TMatrixD &b) { return b != a; }
TMatrixD operator>(const TMatrixDSym &a, const TMatrixD &b) { return b < a; }
TMatrixD operator>=(const TMatrixDSym &a, const TMatrixD &b) { return b <= a; }
TMatrixD operator<=(const TMatrixDSym &a, const TMatrixD &b) { return b >= a; }
TMatrixD operator<(const TMatrixDSym &a, const TMatrixD &b) { return b > a; }

TMatrixD &Add(TMatrixD &target, double scalar, const TMatrixDSym &source) {
  return UpdateMixed(target, source, "Add(TMatrixD &,double,const TMatrixDSym &)",
                     [scalar](double &t, double u, bool) {
                       t += u * scalar;
                       return true;
                     });
}

TMatrixD &ElementMult(TMatrixD &target, const TMatrixDSym &source) {
  return UpdateMixed(target, source, "ElementMult(TMatrixD &,const TMatrixDSym &)",
                     [](double &t, double u, bool) {
                       t *= u;
                       return true;
                     });
}

TMatrixD &ElementDiv(TMatrixD &target, const TMatrixDSym &source) {
  return UpdateMixed(target, source, "ElementDiv(TMatrixD &,const TMatrixDSym &)",
                     [](double &t, double u, bool first) {
                       // One check per stored element, before both mirrored divisions.
                       if (first && !MK_ASSERT(u != 0.0))
                         return false;
                       t /= u;
                       return true;
                     });
}

TVectorD operator*(const TMatrixDSym &a, const TVectorD &v) {
  TVectorD t(v);
  t *= a;
  return t;
}

// ---- members of the general matrix and the views with symmetric operands ----------------------

TMatrixD::TMatrixD(const TMatrixDSym &a) : fMatrixArray(nullptr) {
  if (!MK_ASSERT(a.IsValid())) {
    ForgetShape();
    return;
  }
  Allocate(a.GetNrows(), a.GetNcols(), a.GetRowLwb(), a.GetColLwb());
  *this = a;
  fTol = a.GetTol();
}

TMatrixD &TMatrixD::operator=(const TMatrixDSym &source) {
  MkSym::CopyInto(*this, source, "operator=(const TMatrixDSym &)");
  return *this;
}

namespace {

// The codes of the two-operand creators with a symmetric operand; `copyA`
// sets the matrix up as a copy of the first operand.
template <class A, class B, class CopyA>
void MixedCreator(TMatrixD &t, const A &a, TMatrixDBase::EMatrixCreatorsOp2 op, const B &b, CopyA copyA) {
  switch (static_cast<unsigned>(op)) {
  case TMatrixDBase::kMult:
    t.AMultB(a, b, 1);
    break;
  case TMatrixDBase::kTransposeMult:
    t.AtMultB(a, b, 1);
    break;
  case TMatrixDBase::kInvMult: {
    copyA();
    const double oldTol = t.SetTol(DBL_MIN);
    t.Invert();
    t.SetTol(oldTol);
    t *= b;
    break;
  }
  case TMatrixDBase::kMultTranspose:
    t.AMultBt(a, b, 1);
    break;
  case TMatrixDBase::kPlus:
    copyA();
    t += b;
    break;
  case TMatrixDBase::kMinus:
    copyA();
    t -= b;
    break;
  default:
    t.Error("TMatrixD(EMatrixCreatorOp2)", "operation %d not yet implemented", static_cast<int>(op));
  }
}

} // namespace

TMatrixD::TMatrixD(const TMatrixD &a, EMatrixCreatorsOp2 op, const TMatrixDSym &b) : fMatrixArray(nullptr) {
  Invalidate();
  if (!MK_ASSERT(a.IsValid()) || !MK_ASSERT(b.IsValid()))
    return;
  MixedCreator(*this, a, op, b, [&] {
    Allocate(a.GetNrows(), a.GetNcols(), a.GetRowLwb(), a.GetColLwb(), 1);
    *this = a;
  });
}

TMatrixD::TMatrixD(const TMatrixDSym &a, EMatrixCreatorsOp2 op, const TMatrixD &b) : fMatrixArray(nullptr) {
  Invalidate();
  if (!MK_ASSERT(a.IsValid()) || !MK_ASSERT(b.IsValid()))
    return;
  auto copyA = [&] {
    Allocate(a.GetNrows(), a.GetNcols(), a.GetRowLwb(), a.GetColLwb(), 1);
    *this = a;
  };
  // The general operand is added or subtracted element by element.
  if (op == kPlus || op == kMinus) {
    copyA();
    AddElements(b, op == kPlus ? 1.0 : -1.0,
                op == kPlus ? "operator+=(const TMatrixD &)" : "operator=-(const TMatrixD &)");
    return;
  }
  MixedCreator(*this, a, op, b, copyA);
}

TMatrixD::TMatrixD(const TMatrixDSym &a, EMatrixCreatorsOp2 op, const TMatrixDSym &b)
    : fMatrixArray(nullptr) {
  Invalidate();
  if (!MK_ASSERT(a.IsValid()) || !MK_ASSERT(b.IsValid()))
    return;
  MixedCreator(*this, a, op, b, [&] {
    Allocate(a.GetNrows(), a.GetNcols(), a.GetRowLwb(), a.GetColLwb(), 1);
    *this = a;
  });
}

void TMatrixD::AMultB(const TMatrixD &a, const TMatrixDSym &b, int constr) {
  MkSym::AMultB(*this, a, b, constr);
}
void TMatrixD::AMultB(const TMatrixDSym &a, const TMatrixD &b, int constr) {
  MkSym::AMultB(*this, a, b, constr);
}
void TMatrixD::AMultB(const TMatrixDSym &a, const TMatrixDSym &b, int constr) {
  MkSym::AMultB(*this, a, b, constr);
}
void TMatrixD::AtMultB(const TMatrixD &a, const TMatrixDSym &b, int constr) {
  MkSym::AtMultB(*this, a, b, constr);
}
// A symmetric first operand is its own transpose.
void TMatrixD::AtMultB(const TMatrixDSym &a, const TMatrixD &b, int constr) {
  MkSym::AMultB(*this, a, b, constr);
}
void TMatrixD::AtMultB(const TMatrixDSym &a, const TMatrixDSym &b, int constr) {
  MkSym::AMultB(*this, a, b, constr);
}
void TMatrixD::AMultBt(const TMatrixDSym &a, const TMatrixD &b, int constr) {
  MkSym::AMultBt(*this, a, b, constr);
}
// A symmetric second operand is its own transpose.
void TMatrixD::AMultBt(const TMatrixD &a, const TMatrixDSym &b, int constr) {
  MkSym::AMultB(*this, a, b, constr);
}
void TMatrixD::AMultBt(const TMatrixDSym &a, const TMatrixDSym &b, int constr) {
  MkSym::AMultB(*this, a, b, constr);
}

TMatrixD &TMatrixD::operator*=(const TMatrixDSym &source) {
  MkSym::MultInPlace(*this, source);
  return *this;
}

TMatrixD &TMatrixD::operator+=(const TMatrixDSym &source) {
  MkSym::AddInto(*this, source, 1.0, "operator+=(const TMatrixDSym &)");
  return *this;
}

TMatrixD &TMatrixD::operator-=(const TMatrixDSym &source) {
  MkSym::AddInto(*this, source, -1.0, "operator=-(const TMatrixDSym &)");
  return *this;
}

TVectorD &TVectorD::operator*=(const TMatrixDSym &a) {
  MkSym::MultVector(*this, a);
  return *this;
}

// ---- views of a symmetric matrix: its full square is stored, so a view addresses it as it
// would a general matrix ------------------------------------------------------------------------

TMatrixDRow_const::TMatrixDRow_const(const TMatrixDSym &matrix, int row)
    : fMatrix(nullptr), fRowInd(0), fInc(0), fPtr(nullptr) {
  if (!MK_ASSERT(matrix.IsValid()))
    return;
  fRowInd = row - matrix.GetRowLwb();
  if (fRowInd >= matrix.GetNrows() || fRowInd < 0) {
    BadRow("TMatrixDRow_const(const TMatrixDSym &,int)");
    return;
  }
  fMatrix = &matrix;
  fPtr = matrix.GetMatrixArray() + fRowInd * matrix.GetNcols();
  fInc = 1;
}

TMatrixDColumn_const::TMatrixDColumn_const(const TMatrixDSym &matrix, int col)
    : fMatrix(nullptr), fColInd(0), fInc(0), fPtr(nullptr) {
  if (!MK_ASSERT(matrix.IsValid()))
    return;
  fColInd = col - matrix.GetColLwb();
  if (fColInd >= matrix.GetNcols() || fColInd < 0) {
    TError::Error("TMatrixDColumn_const(const TMatrixDSym &,int)", "column index out of bounds");
    return;
  }
  fMatrix = &matrix;
  fPtr = matrix.GetMatrixArray() + fColInd;
  fInc = matrix.GetNcols();
}

namespace {

// A general matrix showing the symmetric matrix's elements, for the views
// whose binding only reads the shape and the element array.
TMatrixD SharedGeneral(const TMatrixDSym &m) {
  TMatrixD g;
  if (m.GetNoElements() > 0)
    g.Use(m.GetRowLwb(), m.GetRowUpb(), m.GetColLwb(), m.GetColUpb(),
          const_cast<double *>(m.GetMatrixArray()));
  if (!m.IsValid())
    g.Invalidate();
  return g;
}

} // namespace

TMatrixDDiag_const::TMatrixDDiag_const(const TMatrixDSym &matrix)
    : TMatrixDDiag_const(SharedGeneral(matrix)) {
  if (fMatrix)
    fMatrix = &matrix;
}

TMatrixDFlat_const::TMatrixDFlat_const(const TMatrixDSym &matrix)
    : TMatrixDFlat_const(SharedGeneral(matrix)) {
  if (fMatrix)
    fMatrix = &matrix;
}

TMatrixDSub_const::TMatrixDSub_const(const TMatrixDSym &matrix, int row_lwb, int row_upb, int col_lwb,
                                     int col_upb)
    : TMatrixDSub_const(SharedGeneral(matrix), row_lwb, row_upb, col_lwb, col_upb) {
  if (fMatrix)
    fMatrix = &matrix;
}

void TMatrixDSub::operator*=(const TMatrixDSym &source) {
  if (!MK_ASSERT(fMatrix))
    return;
  if (source.GetNrows() != fNcolsSub || source.GetNcols() != fNcolsSub) {
    TError::Error("operator*=(const TMatrixDSym &)", "source matrix has wrong shape");
    const_cast<TMatrixDBase *>(fMatrix)->Invalidate();
    return;
  }
  // The whole stored square is read, as for a general matrix.
  *this *= TMatrixD(source);
}
