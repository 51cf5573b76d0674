// Row and diagonal views of the sparse matrix, and its products with vectors.

#include "matrixkit/TMatrixDSparse.h"

#include "matrixkit/TMath.h"
#include "matrixkit/TVectorD.h"
#include "matrixkit/detail/SparseProducts.h"
#include "matrixkit/detail/WorkBuffer.h"

#include <algorithm>

namespace detail = matrixkit::detail;

namespace {

// Position of column offset c within the n entries at cols, or -1.
int FindColumn(const int *cols, int n, int c) {
  // Needs ascending columns. The search may return a neighbour when c is absent, hence the
  // comparison.
  const long long p = TMath::BinarySearch(n, cols, c);
  return (p >= 0 && cols[p] == c) ? static_cast<int>(p) : -1;
}

// Position of diagonal element i among the matrix's stored elements, or -1.
int FindDiagonal(const TMatrixDBase &m, int i) {
  const int *ri = m.GetRowIndexArray();
  const int *ci = m.GetColIndexArray();
  if (!ri)
    return -1;
  // The diagonal is defined by equal offsets, not equal numbers: with row bound 1 and column bound
  // 0, element 0 sits at row 1, column 0. The index i is not checked here, so callers keep it
  // below the number of diagonal elements.
  const int start = ri[i];
  const int p = FindColumn(ci + start, ri[i + 1] - start, i);
  // The position found is relative to the row; a row starting at 4 with a hit at 1 gives stored
  // element 5.
  return p >= 0 ? start + p : -1;
}

} // namespace

// ---- row views

TMatrixDSparseRow_const::TMatrixDSparseRow_const(const TMatrixDSparse &matrix, int row)
    : TMatrixDSparseRow_const() {
  if (!MK_ASSERT(matrix.IsValid()))
    return;
  // Kept as an offset from the lower bound, like the row index arrays; methods add the bound back
  // when they call ExtractRow or InsertRow.
  fRowInd = row - matrix.GetRowLwb();
  if (fRowInd >= 0 && fRowInd < matrix.GetNrows()) {
    const int *ri = matrix.GetRowIndexArray();
    const int start = ri[fRowInd];
    // The view points straight into the matrix's arrays, so it holds only as long as the matrix
    // lives and its structure stays put.
    fNindex = ri[fRowInd + 1] - start;
    fColPtr = matrix.GetColIndexArray() + start;
    fDataPtr = matrix.GetMatrixArray() + start;
    // Set only for a row within range; the accessors test this pointer before they touch the data.
    fMatrix = &matrix;
  } else {
    TError::Error("TMatrixDSparseRow_const(const TMatrixDSparse &,int)", "row index out of bounds");
  }
}

double TMatrixDSparseRow_const::operator()(int i) const {
  if (!fMatrix || !MK_ASSERT(fMatrix->IsValid()))
    return 0.0;
  const int acoln = i - fMatrix->GetColLwb();
  if (!MK_ASSERT(acoln >= 0 && acoln < fMatrix->GetNcols()))
    return 0.0;
  const int p = FindColumn(fColPtr, fNindex, acoln);
  return p >= 0 ? fDataPtr[p] : 0.0;
}

TMatrixDSparseRow::TMatrixDSparseRow(TMatrixDSparse &matrix, int row)
    : TMatrixDSparseRow_const(matrix, row) {}

TMatrixDSparseRow::TMatrixDSparseRow(const TMatrixDSparseRow &mr) : TMatrixDSparseRow_const(mr) {
  *this = mr;
}

// The const can be cast away because a writable view is constructed from a non-const matrix.
// fMatrix must not be null.
TMatrixDSparse &TMatrixDSparseRow::Matrix() const {
  return const_cast<TMatrixDSparse &>(static_cast<const TMatrixDSparse &>(*fMatrix));
}

// Reloads the row's length and pointers after an insertion, which can change both. It refreshes
// this view only; other views of the matrix keep their old pointers.
void TMatrixDSparseRow::Rebind() {
  const int *ri = fMatrix->GetRowIndexArray();
  const int start = ri[fRowInd];
  fNindex = ri[fRowInd + 1] - start;
  fColPtr = Matrix().GetColIndexArray() + start;
  fDataPtr = Matrix().GetMatrixArray() + start;
}

// Returns a writable reference, inserting a zero element first when column i is not stored. Even a
// mere read through this operator can thus add an element. The reference is good until the
// structure of the matrix changes again.
double &TMatrixDSparseRow::operator()(int i) {
  if (!fMatrix || !MK_ASSERT(fMatrix->IsValid()))
    return detail::Scratch<double>();
  const int acoln = i - fMatrix->GetColLwb();
  if (!MK_ASSERT(acoln >= 0 && acoln < fMatrix->GetNcols()))
    return detail::Scratch<double>();
  int p = FindColumn(fColPtr, fNindex, acoln);
  if (p >= 0)
    return GetDataPtr()[p];
  const double zero = 0.0;
  Matrix().InsertRow(fRowInd + fMatrix->GetRowLwb(), i, &zero, 1);
  // The insertion may have moved the arrays, so the pointers are renewed before the second search.
  Rebind();
  p = FindColumn(fColPtr, fNindex, acoln);
  if (p < 0) {
    TError::Error("operator()(int", "Insert row failed");
    Matrix().Invalidate();
    return detail::Scratch<double>();
  }
  return GetDataPtr()[p];
}

// Touches stored elements only: a row holding 5 and 7 among zeros, set to 2, holds 2 and 2 among
// the same zeros. The diagonal view behaves differently and creates missing elements.
void TMatrixDSparseRow::operator=(double val) {
  if (!fMatrix || !MK_ASSERT(fMatrix->IsValid()))
    return;
  for (int k = 0; k < fNindex; ++k)
    GetDataPtr()[k] = val;
}

// Adds to stored elements only; absent ones remain zero.
void TMatrixDSparseRow::operator+=(double val) {
  if (!fMatrix || !MK_ASSERT(fMatrix->IsValid()))
    return;
  for (int k = 0; k < fNindex; ++k)
    GetDataPtr()[k] += val;
}

void TMatrixDSparseRow::operator*=(double val) {
  if (!fMatrix || !MK_ASSERT(fMatrix->IsValid()))
    return;
  for (int k = 0; k < fNindex; ++k)
    GetDataPtr()[k] *= val;
}

// Copies the other row's contents, not its binding: this view stays on its own matrix and row.
void TMatrixDSparseRow::operator=(const TMatrixDSparseRow_const &source) {
  const TMatrixDBase *mt = source.GetMatrix();
  if (fMatrix == mt && fRowInd == source.GetRowIndex())
    return;
  if (!fMatrix || !mt || !MK_ASSERT(fMatrix->IsValid()) || !MK_ASSERT(mt->IsValid()))
    return;
  if (fMatrix->GetColLwb() != mt->GetColLwb() || fMatrix->GetNcols() != mt->GetNcols()) {
    TError::Error("operator=(const TMatrixDSparseRow_const &)", "matrix rows not compatible");
    Matrix().Invalidate();
    return;
  }
  const int ncols = fMatrix->GetNcols();
  // The dense copy separates reading from writing, which matters when both rows belong to the same
  // matrix and the insertion changes its arrays.
  TVectorD v(ncols);
  mt->ExtractRow(mt->GetRowLwb() + source.GetRowIndex(), mt->GetColLwb(), v.GetMatrixArray(), -1);
  Matrix().InsertRow(fMatrix->GetRowLwb() + fRowInd, fMatrix->GetColLwb(), v.GetMatrixArray(), -1);
  Rebind();
}

void TMatrixDSparseRow::operator=(const TVectorD &vec) {
  if (!fMatrix || !MK_ASSERT(fMatrix->IsValid()) || !MK_ASSERT(vec.IsValid()))
    return;
  // The vector must match the columns in lower bound as well as in length.
  if (fMatrix->GetColLwb() != vec.GetLwb() || fMatrix->GetNcols() != vec.GetNrows()) {
    TError::Error("operator=(const TVectorD &)", "vector length != matrix-row length");
    Matrix().Invalidate();
    return;
  }
  Matrix().InsertRow(fMatrix->GetRowLwb() + fRowInd, fMatrix->GetColLwb(), vec.GetMatrixArray(),
                     vec.GetNrows());
  Rebind();
}

namespace {

enum class RowOp { kAdd, kMult };

// Expands both rows into dense vectors, combines them and writes the result back. Rows 1, 0, 2 and
// 0, 3, 4 give 1, 3, 6 for kAdd and 0, 0, 8 for kMult. Unlike the scalar operators, this can fill
// columns that were not stored before.
void CombineRows(TMatrixDSparse &tm, int rowInd, const TMatrixDSparseRow_const &r, RowOp op,
                 const char *method) {
  const TMatrixDBase *mt = r.GetMatrix();
  if (!mt || !MK_ASSERT(tm.IsValid()) || !MK_ASSERT(mt->IsValid()))
    return;
  if (tm.GetColLwb() != mt->GetColLwb() || tm.GetNcols() != mt->GetNcols()) {
    TError::Error(method, "different row lengths");
    tm.Invalidate();
    return;
  }
  const int ncols = tm.GetNcols();
  TVectorD v1(ncols);
  TVectorD v2(ncols);
  tm.ExtractRow(tm.GetRowLwb() + rowInd, tm.GetColLwb(), v1.GetMatrixArray(), -1);
  mt->ExtractRow(mt->GetRowLwb() + r.GetRowIndex(), mt->GetColLwb(), v2.GetMatrixArray(), -1);
  if (op == RowOp::kAdd)
    v1 += v2;
  else
    ElementMult(v1, v2);
  tm.InsertRow(tm.GetRowLwb() + rowInd, tm.GetColLwb(), v1.GetMatrixArray(), -1);
}

} // namespace

void TMatrixDSparseRow::operator+=(const TMatrixDSparseRow_const &r) {
  if (!fMatrix)
    return;
  CombineRows(Matrix(), fRowInd, r, RowOp::kAdd, "operator+=(const TMatrixDSparseRow_const &)");
  // CombineRows works on the matrix and knows nothing of this view, so its pointers are renewed
  // here.
  Rebind();
}

void TMatrixDSparseRow::operator*=(const TMatrixDSparseRow_const &r) {
  if (!fMatrix)
    return;
  CombineRows(Matrix(), fRowInd, r, RowOp::kMult, "operator*=(const TMatrixDSparseRow_const &)");
  Rebind();
}

// ---- diagonal views

TMatrixDSparseDiag_const::TMatrixDSparseDiag_const(const TMatrixDSparse &matrix)
    : TMatrixDSparseDiag_const() {
  if (!MK_ASSERT(matrix.IsValid()))
    return;
  fMatrix = &matrix;
  // A 3 by 5 matrix has 3 diagonal elements.
  fNdiag = std::min(matrix.GetNrows(), matrix.GetNcols());
  fDataPtr = matrix.GetMatrixArray();
}

double TMatrixDSparseDiag_const::operator()(int i) const {
  if (!fMatrix || !MK_ASSERT(fMatrix->IsValid()))
    return 0.0;
  if (!MK_ASSERT(i >= 0 && i < fNdiag))
    return 0.0;
  // Searched afresh in the matrix at each call, so insertions made through other views are seen.
  // An element that is not stored reads as 0.
  const int p = FindDiagonal(*fMatrix, i);
  return p >= 0 ? fMatrix->GetMatrixArray()[p] : 0.0;
}

TMatrixDSparseDiag::TMatrixDSparseDiag(TMatrixDSparse &matrix) : TMatrixDSparseDiag_const(matrix) {}

TMatrixDSparseDiag::TMatrixDSparseDiag(const TMatrixDSparseDiag &md) : TMatrixDSparseDiag_const(md) {
  *this = md;
}

TMatrixDSparse &TMatrixDSparseDiag::Matrix() const {
  return const_cast<TMatrixDSparse &>(static_cast<const TMatrixDSparse &>(*fMatrix));
}

// Gives write access to diagonal element i, inserting a zero first if it is not stored. A bad
// index yields a scratch value, so a write to it does not reach the matrix.
double &TMatrixDSparseDiag::operator()(int i) {
  if (!fMatrix || !MK_ASSERT(fMatrix->IsValid()))
    return detail::Scratch<double>();
  if (!MK_ASSERT(i >= 0 && i < fNdiag))
    return detail::Scratch<double>();
  int p = FindDiagonal(*fMatrix, i);
  if (p < 0) {
    const double zero = 0.0;
    Matrix().InsertRow(fMatrix->GetRowLwb() + i, fMatrix->GetColLwb() + i, &zero, 1);
    fDataPtr = Matrix().GetMatrixArray();
    // The insertion shifts stored positions, so the element has to be located again.
    p = FindDiagonal(*fMatrix, i);
    if (p < 0) {
      TError::Error("operator()(int", "Insert row failed");
      Matrix().Invalidate();
      return detail::Scratch<double>();
    }
  }
  return Matrix().GetMatrixArray()[p];
}

// Goes through the writable accessor, so diagonal elements that were missing are created, and the
// whole diagonal ends up as val.
void TMatrixDSparseDiag::operator=(double val) {
  if (!fMatrix || !MK_ASSERT(fMatrix->IsValid()))
    return;
  for (int i = 0; i < fNdiag; ++i)
    (*this)(i) = val;
}

void TMatrixDSparseDiag::operator+=(double val) {
  if (!fMatrix || !MK_ASSERT(fMatrix->IsValid()))
    return;
  for (int i = 0; i < fNdiag; ++i)
    (*this)(i) += val;
}

void TMatrixDSparseDiag::operator*=(double val) {
  if (!fMatrix || !MK_ASSERT(fMatrix->IsValid()))
    return;
  for (int i = 0; i < fNdiag; ++i)
    (*this)(i) *= val;
}

void TMatrixDSparseDiag::operator=(const TMatrixDSparseDiag_const &d) {
  const TMatrixDBase *mt = d.GetMatrix();
  // Source and target are the same diagonal, so there is nothing to copy.
  if (fMatrix == mt)
    return;
  if (!fMatrix || !mt || !MK_ASSERT(fMatrix->IsValid()) || !MK_ASSERT(mt->IsValid()))
    return;
  if (fNdiag != d.GetNdiags()) {
    TError::Error("operator=(const TMatrixDSparseDiag_const &)", "matrix-diagonal's different length");
    Matrix().Invalidate();
    return;
  }
  for (int i = 0; i < fNdiag; ++i) {
    // The const accessor reads a missing source element as 0 without inserting it; only the target
    // grows.
    const double v = d(i);
    (*this)(i) = v;
  }
}

void TMatrixDSparseDiag::operator=(const TVectorD &vec) {
  if (!fMatrix || !MK_ASSERT(fMatrix->IsValid()) || !MK_ASSERT(vec.IsValid()))
    return;
  // Only the length counts; the vector's lower bound is ignored and vp[0] goes to the first
  // diagonal element.
  if (fNdiag != vec.GetNrows()) {
    TError::Error("operator=(const TVectorD &)", "vector length != matrix-diagonal length");
    Matrix().Invalidate();
    return;
  }
  const double *vp = vec.GetMatrixArray();
  for (int i = 0; i < fNdiag; ++i)
    (*this)(i) = vp[i];
}

// Has no shortcut for a shared matrix, unlike the assignment: adding a diagonal to itself must
// double it.
void TMatrixDSparseDiag::operator+=(const TMatrixDSparseDiag_const &d) {
  const TMatrixDBase *mt = d.GetMatrix();
  if (!fMatrix || !mt || !MK_ASSERT(fMatrix->IsValid()) || !MK_ASSERT(mt->IsValid()))
    return;
  if (fNdiag != d.GetNdiags()) {
    TError::Error("operator+=(const TMatrixDSparseDiag_const &)", "matrix-diagonal's different length");
    Matrix().Invalidate();
    return;
  }
  for (int i = 0; i < fNdiag; ++i) {
    const double v = d(i);
    (*this)(i) += v;
  }
}

// Multiplying a diagonal by itself squares its elements, so a shared matrix is again processed
// normally.
void TMatrixDSparseDiag::operator*=(const TMatrixDSparseDiag_const &d) {
  const TMatrixDBase *mt = d.GetMatrix();
  if (!fMatrix || !mt || !MK_ASSERT(fMatrix->IsValid()) || !MK_ASSERT(mt->IsValid()))
    return;
  if (fNdiag != d.GetNdiags()) {
    TError::Error("operator*=(const TMatrixDSparseDiag_const &)", "matrix-diagonal's different length");
    Matrix().Invalidate();
    return;
  }
  for (int i = 0; i < fNdiag; ++i) {
    const double v = d(i);
    (*this)(i) *= v;
  }
}

// ---- products with vectors

TVectorD &matrixkit::detail::SparseTimesVector(TVectorD &v, const TMatrixDSparse &a, const char *method) {
  if (!MK_ASSERT(v.IsValid()) || !MK_ASSERT(a.IsValid()))
    return v;
  // The vector must fit the columns of the matrix; the result takes the size and lower bound of
  // its rows.
  if (a.GetNcols() != v.GetNrows() || a.GetColLwb() != v.GetLwb()) {
    v.Error(method, "vector and matrix incompatible");
    v.Invalidate();
    return v;
  }
  const bool doResize = v.GetNrows() != a.GetNrows() || v.GetLwb() != a.GetRowLwb();
  if (doResize && !v.IsOwner()) {
    v.Error(method, "vector has to be resized but not owner");
    v.Invalidate();
    return v;
  }
  // The product overwrites v, yet each row's sum needs the original values, so they are saved
  // before v is resized or written.
  matrixkit::detail::WorkBuffer<double> workStore(v.GetNrows());
  double *work = workStore.Get();
  const double *vp = v.GetMatrixArray();
  for (int i = 0; i < v.GetNrows(); ++i)
    work[i] = vp[i];
  if (doResize)
    v.ResizeTo(a.GetRowLwb(), a.GetRowLwb() + a.GetNrows() - 1);
  const int *ri = a.GetRowIndexArray();
  const int *ci = a.GetColIndexArray();
  const double *el = a.GetMatrixArray();
  // Fetched after the resize, which may give v another array.
  double *tp = v.GetMatrixArray();
  for (int irow = 0; irow < a.GetNrows(); ++irow) {
    // A row storing 2 at column offset 0 and 5 at offset 2, times the vector 1, 4, 3, gives 2 * 1
    // + 5 * 3 = 17. A row without elements gives 0.
    double sum = 0.0;
    if (ri)
      for (int k = ri[irow]; k < ri[irow + 1]; ++k)
        sum += el[k] * work[ci[k]];
    tp[irow] = sum;
  }
  return v;
}

TVectorD operator*(const TMatrixDSparse &a, const TVectorD &source) {
  // The product is formed in place, so a copy is used and source stays unchanged. If the shapes do
  // not fit, it is the copy that is invalidated.
  TVectorD target(source);
  matrixkit::detail::SparseTimesVector(target, a, "operator*=(const TMatrixDSparse &)");
  return target;
}
