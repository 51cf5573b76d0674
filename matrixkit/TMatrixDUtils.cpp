#include "matrixkit/TMatrixDUtils.h"

#include "matrixkit/TVectorD.h"

#include <algorithm>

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

void Assign(double &d, double s) { d = s; }
void Add(double &d, double s) { d += s; }
void Mult(double &d, double s) { d *= s; }

// Reports an incompatible operand and invalidates the written view's matrix.
void Refuse(const TMatrixDBase *target, const char *method, const char *message) {
  TError::Error(method, "%s", message);
  Writable(target)->Invalidate();
}

} // namespace

void TMatrixDRow_const::BadRow(const char *method) { TError::Error(method, "row index out of bounds"); }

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
  Combine(GetPtr(), fInc, mr.GetPtr(), mr.GetInc(), fMatrix->GetNcols(), Assign);
}

void TMatrixDRow::operator=(const TVectorD &vec) {
  if (!BoundAndValid(fMatrix) || !MK_ASSERT(vec.IsValid()))
    return;
  if (fMatrix->GetColLwb() != vec.GetLwb() || fMatrix->GetNcols() != vec.GetNrows()) {
    Refuse(fMatrix, "operator=(const TVectorD &)", "vector length != matrix-row length");
    return;
  }
  Combine(GetPtr(), fInc, vec.GetMatrixArray(), 1, vec.GetNrows(), Assign);
}

void TMatrixDRow::operator+=(const TMatrixDRow_const &r) {
  const TMatrixDBase *mt = r.GetMatrix();
  if (!BoundAndValid(fMatrix) || !BoundAndValid(mt))
    return;
  if (fMatrix->GetColLwb() != mt->GetColLwb() || fMatrix->GetNcols() != mt->GetNcols()) {
    Refuse(fMatrix, "operator+=(const TMatrixDRow_const &)", "different row lengths");
    return;
  }
  Combine(GetPtr(), fInc, r.GetPtr(), r.GetInc(), fMatrix->GetNcols(), Add);
}

void TMatrixDRow::operator*=(const TMatrixDRow_const &r) {
  const TMatrixDBase *mt = r.GetMatrix();
  if (!BoundAndValid(fMatrix) || !BoundAndValid(mt))
    return;
  if (fMatrix->GetColLwb() != mt->GetColLwb() || fMatrix->GetNcols() != mt->GetNcols()) {
    Refuse(fMatrix, "operator*=(const TMatrixDRow_const &)", "different row lengths");
    return;
  }
  Combine(GetPtr(), fInc, r.GetPtr(), r.GetInc(), fMatrix->GetNcols(), Mult);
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
  Combine(GetPtr(), fInc, mc.GetPtr(), mc.GetInc(), fMatrix->GetNrows(), Assign);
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
  Combine(GetPtr(), fInc, mc.GetPtr(), mc.GetInc(), fMatrix->GetNrows(), Add);
}

void TMatrixDColumn::operator*=(const TMatrixDColumn_const &mc) {
  const TMatrixDBase *mt = mc.GetMatrix();
  if (!BoundAndValid(fMatrix) || !BoundAndValid(mt))
    return;
  if (fMatrix->GetRowLwb() != mt->GetRowLwb() || fMatrix->GetNrows() != mt->GetNrows()) {
    Refuse(fMatrix, "operator*=(const TMatrixDColumn_const &)", "different row lengths");
    return;
  }
  Combine(GetPtr(), fInc, mc.GetPtr(), mc.GetInc(), fMatrix->GetNrows(), Mult);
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
  Combine(GetPtr(), fInc, md.GetPtr(), md.GetInc(), fNdiag, Assign);
}

void TMatrixDDiag::operator=(const TVectorD &vec) {
  if (!BoundAndValid(fMatrix) || !MK_ASSERT(vec.IsValid()))
    return;
  if (fNdiag != vec.GetNrows()) {
    Refuse(fMatrix, "operator=(const TVectorD &)", "vector length != matrix-diagonal length");
    return;
  }
  Combine(GetPtr(), fInc, vec.GetMatrixArray(), 1, fNdiag, Assign);
}

void TMatrixDDiag::operator+=(const TMatrixDDiag_const &md) {
  const TMatrixDBase *mt = md.GetMatrix();
  if (!BoundAndValid(fMatrix) || !BoundAndValid(mt))
    return;
  if (fNdiag != md.GetNdiags()) {
    Refuse(fMatrix, "operator+=(const TMatrixDDiag_const &)", "matrix-diagonal's different length");
    return;
  }
  Combine(GetPtr(), fInc, md.GetPtr(), md.GetInc(), fNdiag, Add);
}

void TMatrixDDiag::operator*=(const TMatrixDDiag_const &md) {
  const TMatrixDBase *mt = md.GetMatrix();
  if (!BoundAndValid(fMatrix) || !BoundAndValid(mt))
    return;
  if (fNdiag != md.GetNdiags()) {
    Refuse(fMatrix, "operator*=(const TMatrixDDiag_const &)", "matrix-diagonal's different length");
    return;
  }
  Combine(GetPtr(), fInc, md.GetPtr(), md.GetInc(), fNdiag, Mult);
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
  Combine(GetPtr(), 1, mf.GetPtr(), 1, fMatrix->GetNoElements(), Assign);
}

void TMatrixDFlat::operator=(const TVectorD &vec) {
  if (!MK_ASSERT(fMatrix) || !MK_ASSERT(vec.IsValid()))
    return;
  if (fMatrix->GetNoElements() != vec.GetNrows()) {
    Refuse(fMatrix, "operator=(const TVectorD &)", "vector length != # matrix-elements");
    return;
  }
  Combine(GetPtr(), 1, vec.GetMatrixArray(), 1, vec.GetNrows(), Assign);
}

void TMatrixDFlat::operator+=(const TMatrixDFlat_const &mf) {
  const TMatrixDBase *mt = mf.GetMatrix();
  if (!BoundAndValid(fMatrix) || !BoundAndValid(mt))
    return;
  if (fMatrix->GetNoElements() != mt->GetNoElements()) {
    Refuse(fMatrix, "operator+=(const TMatrixDFlat_const &)", "matrices lengths different");
    return;
  }
  Combine(GetPtr(), 1, mf.GetPtr(), 1, fMatrix->GetNoElements(), Add);
}

void TMatrixDFlat::operator*=(const TMatrixDFlat_const &mf) {
  const TMatrixDBase *mt = mf.GetMatrix();
  if (!BoundAndValid(fMatrix) || !BoundAndValid(mt))
    return;
  if (fMatrix->GetNoElements() != mt->GetNoElements()) {
    Refuse(fMatrix, "operator*=(const TMatrixDFlat_const &)", "matrices lengths different");
    return;
  }
  Combine(GetPtr(), 1, mf.GetPtr(), 1, fMatrix->GetNoElements(), Mult);
}
