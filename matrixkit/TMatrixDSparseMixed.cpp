// The members of the dense matrix and the vector that take a sparse matrix
// or one of its views.

#include "matrixkit/TMatrixDSparse.h"
#include "matrixkit/TVectorD.h"
#include "matrixkit/detail/SparseProducts.h"

#include <algorithm>

// Expands sparse storage into dense storage, for whole matrices as well as for a single row or
// diagonal held by a vector. The matrix constructor allocates the shape and lower bounds of the
// source, then leaves the copying to the assignment, which insists on equal shapes. Targets are
// zeroed before stored elements are scattered into them, because sparse arrays have no entry for
// an absent element. Incompatible shapes invalidate the target.
TMatrixD::TMatrixD(const TMatrixDSparse &another) : fMatrixArray(nullptr) {
  if (!MK_ASSERT(another.IsValid()))
    return;
  Allocate(another.GetNrows(), another.GetNcols(), another.GetRowLwb(), another.GetColLwb(), 0, -1);
  *this = another;
  fTol = another.GetTol();
}

TMatrixD &TMatrixD::operator=(const TMatrixDSparse &source) {
  if (fNrows != source.GetNrows() || fNcols != source.GetNcols() || fRowLwb != source.GetRowLwb() ||
      fColLwb != source.GetColLwb()) {
    Error("operator=(const TMatrixDSparse &", "matrices not compatible");
    Invalidate();
    return *this;
  }
  if (static_cast<const TMatrixDBase *>(this) == static_cast<const TMatrixDBase *>(&source))
    return *this;
  TLAObject::operator=(source);
  // Absent source elements must read as zero, so old contents are cleared first. In a matrix of 3
  // columns, row offset 1 and column offset 2 then land at 1 * 3 + 2 = 5.
  if (fNelems > 0)
    std::fill(fMatrixArray, fMatrixArray + fNelems, 0.0);
  const int *ri = source.GetRowIndexArray();
  const int *ci = source.GetColIndexArray();
  const double *el = source.GetMatrixArray();
  for (int irow = 0; irow < fNrows && ri; ++irow)
    for (int k = ri[irow]; k < ri[irow + 1]; ++k)
      fMatrixArray[irow * fNcols + ci[k]] = el[k];
  if (!TestBit(kTolFixed))
    fTol = source.GetTol();
  return *this;
}

TVectorD &TVectorD::operator=(const TMatrixDSparseRow_const &mr) {
  const TMatrixDBase *mt = mr.GetMatrix();
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(mt && mt->IsValid()))
    return *this;
  // The vector's lower bound must equal the column lower bound, not just the length.
  if (mt->GetColLwb() != fRowLwb || mt->GetNcols() != fNrows) {
    Error("operator=(const TMatrixDSparseRow_const &)", "vector and row not compatible");
    Invalidate();
    return *this;
  }
  std::fill(fElements, fElements + fNrows, 0.0);
  const int *cols = mr.GetColPtr();
  const double *data = mr.GetDataPtr();
  for (int k = 0; k < mr.GetNindex(); ++k)
    fElements[cols[k]] = data[k];
  return *this;
}

TVectorD &TVectorD::operator=(const TMatrixDSparseDiag_const &md) {
  const TMatrixDBase *mt = md.GetMatrix();
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(mt && mt->IsValid()))
    return *this;
  if (md.GetNdiags() != fNrows) {
    Error("operator=(const TMatrixDSparseDiag_const &)", "vector and matrix-diagonal not compatible");
    Invalidate();
    return *this;
  }
  // Only lengths are compared here; md(k) yields 0 for a diagonal element that is not stored.
  for (int k = 0; k < fNrows; ++k)
    fElements[k] = md(k);
  return *this;
}

TVectorD &TVectorD::operator*=(const TMatrixDSparse &a) {
  return matrixkit::detail::SparseTimesVector(*this, a, "operator*=(const TMatrixDSparse &)");
}
