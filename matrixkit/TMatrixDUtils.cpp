#include "matrixkit/TMatrixDUtils.h"

#include "matrixkit/TVectorD.h"

#include "platform/rtl/Exception.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The matrix a writable view was made on; the view holds it as read-only.
TMatrixDBase *Writable(const TMatrixDBase *m) { return const_cast<TMatrixDBase *>(m); }

bool BoundAndValid(const TMatrixDBase *m) { return MK_ASSERT(m) && MK_ASSERT(m->IsValid()); }

template <class Op> void Walk(double *p, int inc, int n, Op op) {
  for (int k = 0; k < n; ++k, p += inc)
    op(*p);
}

template <class Op> void Combine(double *dst, int dinc, const double *src, int sinc, int n, Op op) {
  for (int k = 0; k < n; ++k, dst += dinc, src += sinc)
    op(*dst, *src);
}

void AssignOp(double &d, double s) { d = s; }
void AddOp(double &d, double s) { d += s; }
void MultOp(double &d, double s) { d *= s; }

// Reports an incompatible operand and invalidates the written view's matrix.
void Refuse(const TMatrixDBase *target, const char *method, const char *message) {
  TError::Error(method, "%s", message);
  Writable(target)->Invalidate();
}

} // namespace

void TMatrixDRow_const::BadRow(const char *method) { TError::Error(method, "row index out of bounds"); }

bool TMatrixDRow_const::RowRefused(bool valid) {
  if (!MK_ASSERT(valid))
    return false;
  BadRow("TMatrixDRow_const(const TMatrixD &,int)");
  return true;
}

// ---- row -------------------------------------------------------------------------------

void TMatrixDRow::operator=(double val) {
  if (!BoundAndValid(fMatrix))
    return;
  Walk(GetPtr(), fInc, fMatrix->GetNcols(), [val](double &e) { e = val; });
}

void TMatrixDRow::operator+=(double val) {
  if (!BoundAndValid(fMatrix))
    return;
  Walk(GetPtr(), fInc, fMatrix->GetNcols(), [val](double &e) { e += val; });
}

void TMatrixDRow::operator*=(double val) {
  if (!BoundAndValid(fMatrix))
    return;
  Walk(GetPtr(), fInc, fMatrix->GetNcols(), [val](double &e) { e *= val; });
}

void TMatrixDRow::operator=(const TMatrixDRow_const &mr) {
  const TMatrixDBase *mt = mr.GetMatrix();
  if (fMatrix == mt && fRowInd == mr.GetRowIndex())
    return;
  if (!BoundAndValid(fMatrix) || !BoundAndValid(mt))
    return;
  if (fMatrix->GetNcols() != mt->GetNcols() || fMatrix->GetColLwb() != mt->GetColLwb()) {
    Refuse(fMatrix, "operator=(const TMatrixDRow_const &)", "matrix rows not compatible");
    return;
  }
  Combine(GetPtr(), fInc, mr.GetPtr(), mr.GetInc(), fMatrix->GetNcols(), AssignOp);
}

void TMatrixDRow::operator=(const TVectorD &vec) {
  if (!BoundAndValid(fMatrix) || !MK_ASSERT(vec.IsValid()))
    return;
  if (fMatrix->GetColLwb() != vec.GetLwb() || fMatrix->GetNcols() != vec.GetNrows()) {
    Refuse(fMatrix, "operator=(const TVectorD &)", "vector length != matrix-row length");
    return;
  }
  Combine(GetPtr(), fInc, vec.GetMatrixArray(), 1, vec.GetNrows(), AssignOp);
}

void TMatrixDRow::operator+=(const TMatrixDRow_const &r) {
  const TMatrixDBase *mt = r.GetMatrix();
  if (!BoundAndValid(fMatrix) || !BoundAndValid(mt))
    return;
  if (fMatrix->GetColLwb() != mt->GetColLwb() || fMatrix->GetNcols() != mt->GetNcols()) {
    Refuse(fMatrix, "operator+=(const TMatrixDRow_const &)", "different row lengths");
    return;
  }
  Combine(GetPtr(), fInc, r.GetPtr(), r.GetInc(), fMatrix->GetNcols(), AddOp);
}

void TMatrixDRow::operator*=(const TMatrixDRow_const &r) {
  const TMatrixDBase *mt = r.GetMatrix();
  if (!BoundAndValid(fMatrix) || !BoundAndValid(mt))
    return;
  if (fMatrix->GetColLwb() != mt->GetColLwb() || fMatrix->GetNcols() != mt->GetNcols()) {
    Refuse(fMatrix, "operator*=(const TMatrixDRow_const &)", "different row lengths");
    return;
  }
  Combine(GetPtr(), fInc, r.GetPtr(), r.GetInc(), fMatrix->GetNcols(), MultOp);
}

// ---- column ------------------------------------------------------------------------------

TMatrixDColumn_const::TMatrixDColumn_const(const TMatrixD &matrix, int col)
    : fMatrix(nullptr), fColInd(0), fInc(0), fPtr(nullptr) {
  if (!MK_ASSERT(matrix.IsValid()))
    return;
  fColInd = col - matrix.GetColLwb();
  if (fColInd >= matrix.GetNcols() || fColInd < 0) {
    TError::Error("TMatrixDColumn_const(const TMatrixD &,int)", "column index out of bounds");
    return;
  }
  fMatrix = &matrix;
  fPtr = matrix.GetMatrixArray() + fColInd;
  fInc = matrix.GetNcols();
}

void TMatrixDColumn::operator=(double val) {
  if (!BoundAndValid(fMatrix))
    return;
  Walk(GetPtr(), fInc, fMatrix->GetNrows(), [val](double &e) { e = val; });
}

void TMatrixDColumn::operator+=(double val) {
  if (!BoundAndValid(fMatrix))
    return;
  Walk(GetPtr(), fInc, fMatrix->GetNrows(), [val](double &e) { e += val; });
}

void TMatrixDColumn::operator*=(double val) {
  if (!BoundAndValid(fMatrix))
    return;
  Walk(GetPtr(), fInc, fMatrix->GetNrows(), [val](double &e) { e *= val; });
}

void TMatrixDColumn::operator=(const TMatrixDColumn_const &mc) {
  const TMatrixDBase *mt = mc.GetMatrix();
  if (fMatrix == mt && fColInd == mc.GetColIndex())
    return;
  if (!BoundAndValid(fMatrix) || !BoundAndValid(mt))
    return;
  if (fMatrix->GetNrows() != mt->GetNrows() || fMatrix->GetRowLwb() != mt->GetRowLwb()) {
    Refuse(fMatrix, "operator=(const TMatrixDColumn_const &)", "matrix columns not compatible");
    return;
  }
  Combine(GetPtr(), fInc, mc.GetPtr(), mc.GetInc(), fMatrix->GetNrows(), AssignOp);
}

void TMatrixDColumn::operator=(const TVectorD &vec) {
  if (!BoundAndValid(fMatrix) || !MK_ASSERT(vec.IsValid()))
    return;
  if (fMatrix->GetRowLwb() != vec.GetLwb() || fMatrix->GetNrows() != vec.GetNrows()) {
    Refuse(fMatrix, "operator=(const TVectorD &)", "vector length != matrix-column length");
    return;
  }
  const double *vp = vec.GetMatrixArray();
  const double *const ve = vp + vec.GetNrows();
  double *cp = GetPtr();
  const double *const last = fMatrix->GetMatrixArray() + fMatrix->GetNoElements();
  while (cp < last && vp < ve) {
    *cp = *vp++;
    cp += fInc;
  }
  MK_ASSERT(vp == ve);
}

void TMatrixDColumn::operator+=(const TMatrixDColumn_const &mc) {
  const TMatrixDBase *mt = mc.GetMatrix();
  if (!BoundAndValid(fMatrix) || !BoundAndValid(mt))
    return;
  if (fMatrix->GetRowLwb() != mt->GetRowLwb() || fMatrix->GetNrows() != mt->GetNrows()) {
    Refuse(fMatrix, "operator+=(const TMatrixDColumn_const &)", "different row lengths");
    return;
  }
  Combine(GetPtr(), fInc, mc.GetPtr(), mc.GetInc(), fMatrix->GetNrows(), AddOp);
}

void TMatrixDColumn::operator*=(const TMatrixDColumn_const &mc) {
  const TMatrixDBase *mt = mc.GetMatrix();
  if (!BoundAndValid(fMatrix) || !BoundAndValid(mt))
    return;
  if (fMatrix->GetRowLwb() != mt->GetRowLwb() || fMatrix->GetNrows() != mt->GetNrows()) {
    Refuse(fMatrix, "operator*=(const TMatrixDColumn_const &)", "different row lengths");
    return;
  }
  Combine(GetPtr(), fInc, mc.GetPtr(), mc.GetInc(), fMatrix->GetNrows(), MultOp);
}

// ---- diagonal ------------------------------------------------------------------------------

TMatrixDDiag_const::TMatrixDDiag_const(const TMatrixD &matrix)
    : fMatrix(nullptr), fInc(0), fNdiag(0), fPtr(nullptr) {
  if (!MK_ASSERT(matrix.IsValid()))
    return;
  fMatrix = &matrix;
  fNdiag = std::min(matrix.GetNrows(), matrix.GetNcols());
  fPtr = matrix.GetMatrixArray();
  fInc = matrix.GetNcols() + 1;
}

void TMatrixDDiag::operator=(double val) {
  if (!BoundAndValid(fMatrix))
    return;
  Walk(GetPtr(), fInc, fNdiag, [val](double &e) { e = val; });
}

void TMatrixDDiag::operator+=(double val) {
  if (!BoundAndValid(fMatrix))
    return;
  Walk(GetPtr(), fInc, fNdiag, [val](double &e) { e += val; });
}

void TMatrixDDiag::operator*=(double val) {
  if (!BoundAndValid(fMatrix))
    return;
  Walk(GetPtr(), fInc, fNdiag, [val](double &e) { e *= val; });
}

void TMatrixDDiag::operator=(const TMatrixDDiag_const &md) {
  const TMatrixDBase *mt = md.GetMatrix();
  if (fMatrix == mt)
    return;
  if (!BoundAndValid(fMatrix) || !BoundAndValid(mt))
    return;
  if (fNdiag != md.GetNdiags()) {
    Refuse(fMatrix, "operator=(const TMatrixDDiag_const &)", "diagonals not compatible");
    return;
  }
  Combine(GetPtr(), fInc, md.GetPtr(), md.GetInc(), fNdiag, AssignOp);
}

void TMatrixDDiag::operator=(const TVectorD &vec) {
  if (!BoundAndValid(fMatrix) || !MK_ASSERT(vec.IsValid()))
    return;
  if (fNdiag != vec.GetNrows()) {
    Refuse(fMatrix, "operator=(const TVectorD &)", "vector length != matrix-diagonal length");
    return;
  }
  Combine(GetPtr(), fInc, vec.GetMatrixArray(), 1, fNdiag, AssignOp);
}

void TMatrixDDiag::operator+=(const TMatrixDDiag_const &md) {
  const TMatrixDBase *mt = md.GetMatrix();
  if (!BoundAndValid(fMatrix) || !BoundAndValid(mt))
    return;
  if (fNdiag != md.GetNdiags()) {
    Refuse(fMatrix, "operator+=(const TMatrixDDiag_const &)", "matrix-diagonal's different length");
    return;
  }
  Combine(GetPtr(), fInc, md.GetPtr(), md.GetInc(), fNdiag, AddOp);
}

void TMatrixDDiag::operator*=(const TMatrixDDiag_const &md) {
  const TMatrixDBase *mt = md.GetMatrix();
  if (!BoundAndValid(fMatrix) || !BoundAndValid(mt))
    return;
  if (fNdiag != md.GetNdiags()) {
    Refuse(fMatrix, "operator*=(const TMatrixDDiag_const &)", "matrix-diagonal's different length");
    return;
  }
  Combine(GetPtr(), fInc, md.GetPtr(), md.GetInc(), fNdiag, MultOp);
}

// ---- flat ------------------------------------------------------------------------------------

TMatrixDFlat_const::TMatrixDFlat_const(const TMatrixD &matrix) : fMatrix(nullptr), fNelems(0), fPtr(nullptr) {
  if (!MK_ASSERT(matrix.IsValid()))
    return;
  fMatrix = &matrix;
  fPtr = matrix.GetMatrixArray();
  fNelems = matrix.GetNoElements();
}

void TMatrixDFlat::operator=(double val) {
  if (!BoundAndValid(fMatrix))
    return;
  Walk(GetPtr(), 1, fMatrix->GetNoElements(), [val](double &e) { e = val; });
}

void TMatrixDFlat::operator+=(double val) {
  if (!BoundAndValid(fMatrix))
    return;
  Walk(GetPtr(), 1, fMatrix->GetNoElements(), [val](double &e) { e += val; });
}

void TMatrixDFlat::operator*=(double val) {
  if (!BoundAndValid(fMatrix))
    return;
  Walk(GetPtr(), 1, fMatrix->GetNoElements(), [val](double &e) { e *= val; });
}

void TMatrixDFlat::operator=(const TMatrixDFlat_const &mf) {
  const TMatrixDBase *mt = mf.GetMatrix();
  if (fMatrix == mt)
    return;
  if (!BoundAndValid(fMatrix) || !BoundAndValid(mt))
    return;
  if (fMatrix->GetNoElements() != mt->GetNoElements()) {
    Refuse(fMatrix, "operator=(const TMatrixDFlat_const &)", "matrix lengths different");
    return;
  }
  Combine(GetPtr(), 1, mf.GetPtr(), 1, fMatrix->GetNoElements(), AssignOp);
}

void TMatrixDFlat::operator=(const TVectorD &vec) {
  if (!MK_ASSERT(fMatrix) || !MK_ASSERT(vec.IsValid()))
    return;
  if (fMatrix->GetNoElements() != vec.GetNrows()) {
    Refuse(fMatrix, "operator=(const TVectorD &)", "vector length != # matrix-elements");
    return;
  }
  Combine(GetPtr(), 1, vec.GetMatrixArray(), 1, vec.GetNrows(), AssignOp);
}

void TMatrixDFlat::operator+=(const TMatrixDFlat_const &mf) {
  const TMatrixDBase *mt = mf.GetMatrix();
  if (!BoundAndValid(fMatrix) || !BoundAndValid(mt))
    return;
  if (fMatrix->GetNoElements() != mt->GetNoElements()) {
    Refuse(fMatrix, "operator+=(const TMatrixDFlat_const &)", "matrices lengths different");
    return;
  }
  Combine(GetPtr(), 1, mf.GetPtr(), 1, fMatrix->GetNoElements(), AddOp);
}

void TMatrixDFlat::operator*=(const TMatrixDFlat_const &mf) {
  const TMatrixDBase *mt = mf.GetMatrix();
  if (!BoundAndValid(fMatrix) || !BoundAndValid(mt))
    return;
  if (fMatrix->GetNoElements() != mt->GetNoElements()) {
    Refuse(fMatrix, "operator*=(const TMatrixDFlat_const &)", "matrices lengths different");
    return;
  }
  Combine(GetPtr(), 1, mf.GetPtr(), 1, fMatrix->GetNoElements(), MultOp);
}

// ---- sub-matrix windows ----------------------------------------------------------------------

TMatrixDSub_const::TMatrixDSub_const(const TMatrixD &matrix, int row_lwb, int row_upb, int col_lwb, int col_upb)
    : fMatrix(nullptr), fRowOff(0), fColOff(0), fNrowsSub(0), fNcolsSub(0) {
  if (!MK_ASSERT(matrix.IsValid()) || !MK_ASSERT(row_upb >= row_lwb && col_upb >= col_lwb) ||
      !MK_ASSERT(row_lwb >= matrix.GetRowLwb() && row_lwb <= matrix.GetRowUpb()) ||
      !MK_ASSERT(col_lwb >= matrix.GetColLwb() && col_lwb <= matrix.GetColUpb()) ||
      !MK_ASSERT(row_upb >= matrix.GetRowLwb() && row_upb <= matrix.GetRowUpb()) ||
      !MK_ASSERT(col_upb >= matrix.GetColLwb() && col_upb <= matrix.GetColUpb()))
    return;
  fRowOff = row_lwb - matrix.GetRowLwb();
  fColOff = col_lwb - matrix.GetColLwb();
  fNrowsSub = row_upb - row_lwb + 1;
  fNcolsSub = col_upb - col_lwb + 1;
  fMatrix = &matrix;
}

TMatrixDSub::TMatrixDSub(const TMatrixDSub &ms) : TMatrixDSub_const(ms) { *this = ms; }

namespace {

// Visits every window element row by row; `op(element, i, j)`.
template <class Op> void EachInWindow(const TMatrixDSub_const &w, Op op) {
  double *base = const_cast<double *>(w.GetMatrix()->GetMatrixArray());
  const int ncols = w.GetMatrix()->GetNcols();
  for (int i = 0; i < w.GetNrows(); ++i) {
    double *rp = base + (w.GetRowOff() + i) * ncols + w.GetColOff();
    for (int j = 0; j < w.GetNcols(); ++j)
      op(rp[j], i, j);
  }
}

bool Overlap(const TMatrixDSub_const &a, const TMatrixDSub_const &b) {
  return a.GetMatrix() == b.GetMatrix() && a.GetRowOff() < b.GetRowOff() + b.GetNrows() &&
         b.GetRowOff() < a.GetRowOff() + a.GetNrows() && a.GetColOff() < b.GetColOff() + b.GetNcols() &&
         b.GetColOff() < a.GetColOff() + a.GetNcols();
}

// The window's elements taken aside into a general matrix with bounds 0.
void WindowCopy(const TMatrixDSub_const &w, TMatrixD &tmp) {
  const TMatrixDBase *m = w.GetMatrix();
  const int rl = m->GetRowLwb() + w.GetRowOff(), cl = m->GetColLwb() + w.GetColOff();
  m->GetSub(rl, rl + w.GetNrows() - 1, cl, cl + w.GetNcols() - 1, tmp, "S");
}

// Reads a source window in place, or from a copy when it shares elements with the target.
class WindowSource {
public:
  WindowSource(const TMatrixDSub_const &target, const TMatrixDSub_const &source) {
    if (Overlap(target, source)) {
      WindowCopy(source, fCopy);
      fBase = fCopy.GetMatrixArray();
      fStride = fCopy.GetNcols();
    } else {
      fBase = source.GetMatrix()->GetMatrixArray() + source.GetRowOff() * source.GetMatrix()->GetNcols() +
              source.GetColOff();
      fStride = source.GetMatrix()->GetNcols();
    }
  }
  double At(int i, int j) const { return fBase[i * fStride + j]; }

private:
  TMatrixD fCopy;
  const double *fBase = nullptr;
  int fStride = 0;
};

// Multiplies every window row from the right by the n x n matrix stored row-major at mp.
void MultiplyRows(const TMatrixDSub_const &w, const double *mp) {
  const int n = w.GetNcols();
  double workStack[100];
  std::unique_ptr<double[]> workHeap;
  double *work = workStack;
  if (n > 100) {
    workHeap.reset(new double[n]);
    work = workHeap.get();
  }
  double *base = const_cast<double *>(w.GetMatrix()->GetMatrixArray());
  const int ncols = w.GetMatrix()->GetNcols();
  for (int i = 0; i < w.GetNrows(); ++i) {
    double *rp = base + (w.GetRowOff() + i) * ncols + w.GetColOff();
    for (int k = 0; k < n; ++k)
      work[k] = rp[k];
    for (int j = 0; j < n; ++j)
      rp[j] = 0.0;
    for (int k = 0; k < n; ++k)
      for (int j = 0; j < n; ++j)
        rp[j] += work[k] * mp[k * n + j];
  }
}

} // namespace

void TMatrixDSub::operator=(double val) {
  if (BoundAndValid(fMatrix))
    EachInWindow(*this, [val](double &e, int, int) { e = val; });
}

void TMatrixDSub::operator+=(double val) {
  if (BoundAndValid(fMatrix))
    EachInWindow(*this, [val](double &e, int, int) { e += val; });
}

void TMatrixDSub::operator*=(double val) {
  if (BoundAndValid(fMatrix))
    EachInWindow(*this, [val](double &e, int, int) { e *= val; });
}

void TMatrixDSub::operator=(const TMatrixDSub_const &ms) {
  if (!BoundAndValid(fMatrix) || !BoundAndValid(ms.GetMatrix()))
    return;
  if (fMatrix == ms.GetMatrix() && fRowOff == ms.GetRowOff() && fColOff == ms.GetColOff() &&
      fNrowsSub == ms.GetNrows() && fNcolsSub == ms.GetNcols())
    return;
  if (fNrowsSub != ms.GetNrows() || fNcolsSub != ms.GetNcols()) {
    Refuse(fMatrix, "operator=(const TMatrixDSub_const &)", "sub matrices have different size");
    return;
  }
  WindowSource src(*this, ms);
  EachInWindow(*this, [&src](double &e, int i, int j) { e = src.At(i, j); });
}

void TMatrixDSub::operator+=(const TMatrixDSub_const &ms) {
  if (!BoundAndValid(fMatrix) || !BoundAndValid(ms.GetMatrix()))
    return;
  if (fNrowsSub != ms.GetNrows() || fNcolsSub != ms.GetNcols()) {
    Refuse(fMatrix, "operator+=(const TMatrixDSub_const &)", "sub matrices have different size");
    return;
  }
  WindowSource src(*this, ms);
  EachInWindow(*this, [&src](double &e, int i, int j) { e += src.At(i, j); });
}

void TMatrixDSub::operator=(const TMatrixDBase &m) {
  if (!BoundAndValid(fMatrix) || !MK_ASSERT(m.IsValid()))
    return;
  if (fMatrix == &m)
    return;
  if (fNrowsSub != m.GetNrows() || fNcolsSub != m.GetNcols()) {
    Refuse(fMatrix, "operator=(const TMatrixDBase &)", "sub matrices and matrix have different size");
    return;
  }
  Writable(fMatrix)->SetSub(fMatrix->GetRowLwb() + fRowOff, fMatrix->GetColLwb() + fColOff, m);
}

void TMatrixDSub::operator+=(const TMatrixDBase &m) {
  if (!BoundAndValid(fMatrix) || !MK_ASSERT(m.IsValid()))
    return;
  if (fNrowsSub != m.GetNrows() || fNcolsSub != m.GetNcols()) {
    Refuse(fMatrix, "operator+=(const TMatrixDBase &)", "sub matrix and matrix have different size");
    return;
  }
  const double *mp = m.GetMatrixArray();
  const int mc = m.GetNcols();
  EachInWindow(*this, [mp, mc](double &e, int i, int j) { e += mp[i * mc + j]; });
}

void TMatrixDSub::operator*=(const TMatrixD &source) {
  if (!MK_ASSERT(fMatrix))
    return;
  if (source.GetNrows() != fNcolsSub || source.GetNcols() != fNcolsSub) {
    Refuse(fMatrix, "operator*=(const TMatrixD &)", "source matrix has wrong shape");
    return;
  }
  if (fMatrix == &source) {
    TMatrixD tmp;
    tmp.ResizeTo(source);
    tmp = source;
    MultiplyRows(*this, tmp.GetMatrixArray());
  } else {
    MultiplyRows(*this, source.GetMatrixArray());
  }
}

void TMatrixDSub::operator*=(const TMatrixDSub_const &source) {
  if (!MK_ASSERT(fMatrix) || !MK_ASSERT(source.GetMatrix()))
    return;
  if (source.GetNrows() != fNcolsSub || source.GetNcols() != fNcolsSub) {
    Refuse(fMatrix, "operator*=(const TMatrixDSub_const &)", "source sub matrix has wrong shape");
    return;
  }
  TMatrixD tmp;
  WindowCopy(source, tmp);
  MultiplyRows(*this, tmp.GetMatrixArray());
}

void TMatrixDSub::Rank1Update(const TVectorD &v, double alpha) {
  if (!BoundAndValid(fMatrix) || !MK_ASSERT(v.IsValid()))
    return;
  if (v.GetNoElements() < std::max(fNrowsSub, fNcolsSub)) {
    Refuse(fMatrix, "Rank1Update", "vector too short");
    return;
  }
  const double *pv = v.GetMatrixArray();
  double *base = Writable(fMatrix)->GetMatrixArray();
  const int ncols = fMatrix->GetNcols();
  for (int i = 0; i < fNrowsSub; ++i) {
    double *rp = base + (fRowOff + i) * ncols + fColOff;
    const double tmp = pv[i] * alpha;
    for (int j = 0; j < fNcolsSub; ++j)
      rp[j] += pv[j] * tmp;
  }
}

// ---- row-pointer arrays ---------------------------------------------------------------------------

namespace {

// Pointer block and element block in one layout: a[nrl + k][ncl + j] is
// element (k, j). The pointer block always has room for P[1], also for a
// matrix without rows, so that the release can find the element block.
template <class T> T **AllocateNR(const TMatrixDBase &m, int nrl, int ncl, const char *what) {
  const int nr = m.GetNrows(), nc = m.GetNcols();
  T **p = static_cast<T **>(std::malloc(sizeof(T *) * static_cast<size_t>(std::max(nr, 1) + 1)));
  if (!p)
    throw plat::Exception(std::string("Memory allocation failure 1 in ") + what + "()");
  T *e = static_cast<T *>(std::malloc(sizeof(T) * (static_cast<size_t>(nr) * nc + 1)));
  if (!e) {
    std::free(p);
    throw plat::Exception(std::string("Memory allocation failure 2 in ") + what + "()");
  }
  p[1] = e + 1 - ncl;
  for (int k = 1; k < nr; ++k)
    p[1 + k] = p[k] + nc;
  T **a = p + 1 - nrl;
  for (int k = 0; k < nr; ++k)
    for (int j = 0; j < nc; ++j)
      a[nrl + k][ncl + j] = static_cast<T>(m(m.GetRowLwb() + k, m.GetColLwb() + j));
  return a;
}

template <class T> void FillNR(const TMatrixDBase &m, T **a, int nrl, int ncl) {
  if (!a)
    return;
  for (int k = 0; k < m.GetNrows(); ++k)
    for (int j = 0; j < m.GetNcols(); ++j)
      a[nrl + k][ncl + j] = static_cast<T>(m(m.GetRowLwb() + k, m.GetColLwb() + j));
}

template <class T> TMatrixD *FromNR(T **a, int nrl, int nrh, int ncl, int nch, int row_lwb, int col_lwb) {
  auto m = std::make_unique<TMatrixD>(row_lwb, row_lwb + nrh - nrl, col_lwb, col_lwb + nch - ncl);
  for (int k = 0; k <= nrh - nrl; ++k)
    for (int j = 0; j <= nch - ncl; ++j)
      (*m)[row_lwb + k](col_lwb + j) = a[nrl + k][ncl + j];
  return m.release();
}

template <class T> void FreeNR(T **a, int nrl, int ncl) {
  std::free(a[nrl] + ncl - 1);
  std::free(a + nrl - 1);
}

} // namespace

float **TNRConverter::TMatrixDBaseToNRFloatMatrix(const TMatrixDBase &m, int nrl, int ncl) {
  return AllocateNR<float>(m, nrl, ncl, "TMatrixDBaseToNRFloatMatrix");
}

double **TNRConverter::TMatrixDBaseToNRDoubleMatrix(const TMatrixDBase &m, int nrl, int ncl) {
  return AllocateNR<double>(m, nrl, ncl, "TMatrixDBaseToNRDoubleMatrix");
}

void TNRConverter::TMatrixDBaseToNRFloatMatrix(const TMatrixDBase &m, float **a, int nrl, int ncl) {
  FillNR(m, a, nrl, ncl);
}

void TNRConverter::TMatrixDBaseToNRDoubleMatrix(const TMatrixDBase &m, double **a, int nrl, int ncl) {
  FillNR(m, a, nrl, ncl);
}

TMatrixD *TNRConverter::NRFloatMatrixToTMatrixD(float **a, int nrl, int nrh, int ncl, int nch, int row_lwb,
                                                int col_lwb) {
  return FromNR(a, nrl, nrh, ncl, nch, row_lwb, col_lwb);
}

TMatrixD *TNRConverter::NRDoubleMatrixToTMatrixD(double **a, int nrl, int nrh, int ncl, int nch, int row_lwb,
                                                 int col_lwb) {
  return FromNR(a, nrl, nrh, ncl, nch, row_lwb, col_lwb);
}

void TNRConverter::FreeNRMatrix(float **a, int nrl, int ncl) { FreeNR(a, nrl, ncl); }
void TNRConverter::FreeNRMatrix(double **a, int nrl, int ncl) { FreeNR(a, nrl, ncl); }
