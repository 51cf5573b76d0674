/*
 * Carries out the bulk operations of the float views by forwarding each one to a shared kernel
 * template. A constructor binds the view once, with a Bind kernel filling in its fields from the
 * matrix; the operators then hand over *this, and the kernel works on the elements the view
 * addresses. For rows, columns, diagonals and flat views a Line tag gives the kind of view, and an
 * AssignOp, AddOp or MultOp object gives the operation; windows have kernels of their own. The
 * strings passed along name the overload for an error report.
 */
#include "matrixkit/TMatrixFUtils.h"

#include "matrixkit/TMatrixFSym.h"
#include "matrixkit/TVectorF.h"
#include "matrixkit/detail/VectorKernels.h"

namespace detail = matrixkit::detail;

// The algorithms are those of the double views (detail/VectorKernels.h), run in
// float with the float views' texts.

using detail::Line;

// Returns nothing to act on: after the report the constructor that called it simply leaves the
// view unbound.
void TMatrixFRow_const::BadRow(const char *method) { TError::Error(method, "row index out of bounds"); }

// Finds out afterwards why BindRow failed. The result decides what the constructor keeps: after
// false the row index stays 0, after true it stores the refused index.
bool TMatrixFRow_const::RowRefused(bool valid) {
  if (!MK_ASSERT(valid))
    return false;
  // The text names the TMatrixF constructor, so the TMatrixFSym one does not use this method and
  // calls BadRow with its own signature.
  BadRow("TMatrixFRow_const(const TMatrixF &,int)");
  return true;
}

// ---- row

void TMatrixFRow::operator=(float val) { detail::ScalarOnLine<Line::kRow>(*this, val, detail::AssignOp()); }
void TMatrixFRow::operator+=(float val) { detail::ScalarOnLine<Line::kRow>(*this, val, detail::AddOp()); }
void TMatrixFRow::operator*=(float val) { detail::ScalarOnLine<Line::kRow>(*this, val, detail::MultOp()); }

// Copies elements and leaves this view bound to its row. The true flag goes with the view-to-view
// assignments, here and in the other views; += and *= pass false.
void TMatrixFRow::operator=(const TMatrixFRow_const &mr) {
  detail::CombineLines<Line::kRow>(*this, mr, true, "operator=(const TMatrixFRow_const &)",
                                   "matrix rows not compatible", detail::AssignOp());
}

void TMatrixFRow::operator=(const TVectorF &vec) {
  detail::AssignVectorToLine<Line::kRow>(*this, vec, "operator=(const TVectorF &)",
                                         "vector length != matrix-row length");
}

void TMatrixFRow::operator+=(const TMatrixFRow_const &r) {
  detail::CombineLines<Line::kRow>(*this, r, false, "operator+=(const TMatrixFRow_const &)",
                                   "different row lengths", detail::AddOp());
}

// Element by element, not a dot product: {1, 2, 3} *= {4, 5, 6} gives {4, 10, 18}.
void TMatrixFRow::operator*=(const TMatrixFRow_const &r) {
  detail::CombineLines<Line::kRow>(*this, r, false, "operator*=(const TMatrixFRow_const &)",
                                   "different row lengths", detail::MultOp());
}

// ---- column

TMatrixFColumn_const::TMatrixFColumn_const(const TMatrixF &matrix, int col)
    : fMatrix(nullptr), fColInd(0), fInc(0), fPtr(nullptr) {
  // The fields start out null and zero and are filled in by BindColumn, so whatever a refused
  // binding does not set keeps its empty value.
  detail::BindColumn(matrix, col, fMatrix, fColInd, fInc, fPtr, "TMatrixFColumn_const(const TMatrixF &,int)");
}

void TMatrixFColumn::operator=(float val) {
  detail::ScalarOnLine<Line::kColumn>(*this, val, detail::AssignOp());
}
void TMatrixFColumn::operator+=(float val) {
  detail::ScalarOnLine<Line::kColumn>(*this, val, detail::AddOp());
}
void TMatrixFColumn::operator*=(float val) {
  detail::ScalarOnLine<Line::kColumn>(*this, val, detail::MultOp());
}

// In the 2 by 2 matrix {1, 2; 3, 4}, assigning column 1 to column 0 gives {2, 2; 4, 4}.
void TMatrixFColumn::operator=(const TMatrixFColumn_const &mc) {
  detail::CombineLines<Line::kColumn>(*this, mc, true, "operator=(const TMatrixFColumn_const &)",
                                      "matrix columns not compatible", detail::AssignOp());
}

void TMatrixFColumn::operator=(const TVectorF &vec) {
  detail::AssignVectorToLine<Line::kColumn>(*this, vec, "operator=(const TVectorF &)",
                                            "vector length != matrix-column length");
}

void TMatrixFColumn::operator+=(const TMatrixFColumn_const &mc) {
  detail::CombineLines<Line::kColumn>(*this, mc, false, "operator+=(const TMatrixFColumn_const &)",
                                      "different row lengths", detail::AddOp());
}

void TMatrixFColumn::operator*=(const TMatrixFColumn_const &mc) {
  detail::CombineLines<Line::kColumn>(*this, mc, false, "operator*=(const TMatrixFColumn_const &)",
                                      "different row lengths", detail::MultOp());
}

// ---- diagonal

TMatrixFDiag_const::TMatrixFDiag_const(const TMatrixF &matrix)
    : fMatrix(nullptr), fInc(0), fNdiag(0), fPtr(nullptr) {
  // The diagonal needs no index that could be out of range, so unlike BindColumn this call carries
  // no method name.
  detail::BindDiag(matrix, fMatrix, fInc, fNdiag, fPtr);
}

// Off-diagonal elements are not part of the view: assigning 1 to the diagonal of a zeroed square
// matrix gives the unit matrix.
void TMatrixFDiag::operator=(float val) { detail::ScalarOnLine<Line::kDiag>(*this, val, detail::AssignOp()); }
void TMatrixFDiag::operator+=(float val) { detail::ScalarOnLine<Line::kDiag>(*this, val, detail::AddOp()); }
void TMatrixFDiag::operator*=(float val) { detail::ScalarOnLine<Line::kDiag>(*this, val, detail::MultOp()); }

void TMatrixFDiag::operator=(const TMatrixFDiag_const &md) {
  detail::CombineLines<Line::kDiag>(*this, md, true, "operator=(const TMatrixFDiag_const &)",
                                    "diagonals not compatible", detail::AssignOp());
}

// The length to match is that of the diagonal, not a side of the matrix: 3 for a 3 by 4 matrix.
void TMatrixFDiag::operator=(const TVectorF &vec) {
  detail::AssignVectorToLine<Line::kDiag>(*this, vec, "operator=(const TVectorF &)",
                                          "vector length != matrix-diagonal length");
}

void TMatrixFDiag::operator+=(const TMatrixFDiag_const &md) {
  detail::CombineLines<Line::kDiag>(*this, md, false, "operator+=(const TMatrixFDiag_const &)",
                                    "matrix-diagonal's different length", detail::AddOp());
}

void TMatrixFDiag::operator*=(const TMatrixFDiag_const &md) {
  detail::CombineLines<Line::kDiag>(*this, md, false, "operator*=(const TMatrixFDiag_const &)",
                                    "matrix-diagonal's different length", detail::MultOp());
}

// ---- flat

TMatrixFFlat_const::TMatrixFFlat_const(const TMatrixF &matrix) : fMatrix(nullptr), fNelems(0), fPtr(nullptr) {
  detail::BindFlat(matrix, fMatrix, fNelems, fPtr);
}

void TMatrixFFlat::operator=(float val) { detail::ScalarOnLine<Line::kFlat>(*this, val, detail::AssignOp()); }
void TMatrixFFlat::operator+=(float val) { detail::ScalarOnLine<Line::kFlat>(*this, val, detail::AddOp()); }
void TMatrixFFlat::operator*=(float val) { detail::ScalarOnLine<Line::kFlat>(*this, val, detail::MultOp()); }

void TMatrixFFlat::operator=(const TMatrixFFlat_const &mf) {
  detail::CombineLines<Line::kFlat>(*this, mf, true, "operator=(const TMatrixFFlat_const &)",
                                    "matrix lengths different", detail::AssignOp());
}

// The vector needs one element for each matrix element, 12 for a 3 by 4 matrix.
void TMatrixFFlat::operator=(const TVectorF &vec) {
  detail::AssignVectorToLine<Line::kFlat>(*this, vec, "operator=(const TVectorF &)",
                                          "vector length != # matrix-elements");
}

void TMatrixFFlat::operator+=(const TMatrixFFlat_const &mf) {
  detail::CombineLines<Line::kFlat>(*this, mf, false, "operator+=(const TMatrixFFlat_const &)",
                                    "matrices lengths different", detail::AddOp());
}

void TMatrixFFlat::operator*=(const TMatrixFFlat_const &mf) {
  detail::CombineLines<Line::kFlat>(*this, mf, false, "operator*=(const TMatrixFFlat_const &)",
                                    "matrices lengths different", detail::MultOp());
}

// ---- sub-matrix windows

TMatrixFSub_const::TMatrixFSub_const(const TMatrixF &matrix, int row_lwb, int row_upb, int col_lwb,
                                     int col_upb)
    : fMatrix(nullptr), fRowOff(0), fColOff(0), fNrowsSub(0), fNcolsSub(0) {
  // Only offsets and sizes are bound. A window keeps no element pointer, as its elements are not
  // one evenly spaced run.
  detail::BindSub(matrix, row_lwb, row_upb, col_lwb, col_upb, fMatrix, fRowOff, fColOff, fNrowsSub,
                  fNcolsSub);
}

// Unlike the other writable views, copying a window also runs the element assignment once the base
// part is bound. Source and target are then the same window.
TMatrixFSub::TMatrixFSub(const TMatrixFSub &ms) : TMatrixFSub_const(ms) { *this = ms; }

void TMatrixFSub::operator=(float val) { detail::ScalarOnWindow(*this, val, detail::AssignOp()); }
void TMatrixFSub::operator+=(float val) { detail::ScalarOnWindow(*this, val, detail::AddOp()); }
void TMatrixFSub::operator*=(float val) { detail::ScalarOnWindow(*this, val, detail::MultOp()); }

// The windows hold only a TMatrixFBase pointer, so the matrix type is given to the kernel
// explicitly.
void TMatrixFSub::operator=(const TMatrixFSub_const &ms) {
  detail::CombineWindows<TMatrixF>(*this, ms, true, "operator=(const TMatrixFSub_const &)",
                                   detail::AssignOp());
}

void TMatrixFSub::operator+=(const TMatrixFSub_const &ms) {
  detail::CombineWindows<TMatrixF>(*this, ms, false, "operator+=(const TMatrixFSub_const &)",
                                   detail::AddOp());
}

// Takes the base type, so a general and a symmetric matrix both arrive here; the product below has
// an overload for each instead.
void TMatrixFSub::operator=(const TMatrixFBase &m) {
  detail::AssignMatrixToWindow(*this, m, "operator=(const TMatrixFBase &)");
}

void TMatrixFSub::operator+=(const TMatrixFBase &m) {
  detail::AddMatrixToWindow(*this, m, "operator+=(const TMatrixFBase &)");
}

// A matrix product, not the element-wise MultOp of the line views: a 1 by 2 window {1, 2} times
// {0, 1; 1, 0} becomes {2, 1}. The product goes back into the window, so the source must leave the
// window's shape unchanged.
void TMatrixFSub::operator*=(const TMatrixF &source) {
  detail::MultWindowByMatrix(*this, source, "operator*=(const TMatrixF &)");
}

void TMatrixFSub::operator*=(const TMatrixFSub_const &source) {
  detail::MultWindowByWindow<TMatrixF>(*this, source, "operator*=(const TMatrixFSub_const &)");
}

// Adds alpha times the outer product of v with itself: v = {1, 2} and alpha = 0.5 add {0.5, 1; 1,
// 2} to a 2 by 2 window.
void TMatrixFSub::Rank1Update(const TVectorF &v, float alpha) { detail::Rank1Update(*this, v, alpha); }

// ---- views of a symmetric matrix: its full square is stored, so a view addresses it as it
// would a general matrix ------------------------------------------------------------------------

TMatrixFRow_const::TMatrixFRow_const(const TMatrixFSym &matrix, int row)
    : fMatrix(nullptr), fRowInd(0), fInc(0), fPtr(nullptr) {
  // Validity is checked before binding, so a BindRow failure below can only mean a bad row. The
  // TMatrixF constructor in the header binds first and asks afterwards, to keep its usual path
  // short.
  if (!MK_ASSERT(matrix.IsValid()))
    return;
  // Has no initial value: BindRow has to set it even when it refuses the row, because the refused
  // index is stored too.
  int rowInd;
  const float *ptr = nullptr;
  if (!detail::BindRow(matrix, row, rowInd, ptr)) {
    fRowInd = rowInd; // a bad row keeps its index
    BadRow("TMatrixFRow_const(const TMatrixFSym &,int)");
    return;
  }
  // fMatrix and fPtr are set only on this path, so a null fMatrix marks a row view that is not
  // bound.
  fRowInd = rowInd;
  fMatrix = &matrix;
  fPtr = ptr;
  fInc = 1;
}

TMatrixFColumn_const::TMatrixFColumn_const(const TMatrixFSym &matrix, int col)
    : fMatrix(nullptr), fColInd(0), fInc(0), fPtr(nullptr) {
  // By symmetry these values equal those of the row with the same index, but the view still
  // addresses the column's own elements.
  detail::BindColumn(matrix, col, fMatrix, fColInd, fInc, fPtr,
                     "TMatrixFColumn_const(const TMatrixFSym &,int)");
}

TMatrixFDiag_const::TMatrixFDiag_const(const TMatrixFSym &matrix)
    : fMatrix(nullptr), fInc(0), fNdiag(0), fPtr(nullptr) {
  // For order 3 the diagonal has 3 elements, 4 apart in the stored square.
  detail::BindDiag(matrix, fMatrix, fInc, fNdiag, fPtr);
}

TMatrixFFlat_const::TMatrixFFlat_const(const TMatrixFSym &matrix)
    : fMatrix(nullptr), fNelems(0), fPtr(nullptr) {
  // For order 3 this covers all 9 stored elements, not just the 6 distinct ones, so each
  // off-diagonal value appears twice.
  detail::BindFlat(matrix, fMatrix, fNelems, fPtr);
}

TMatrixFSub_const::TMatrixFSub_const(const TMatrixFSym &matrix, int row_lwb, int row_upb, int col_lwb,
                                     int col_upb)
    : fMatrix(nullptr), fRowOff(0), fColOff(0), fNrowsSub(0), fNcolsSub(0) {
  // Both triangles are stored, so the window may lie on either side of the diagonal or across it.
  detail::BindSub(matrix, row_lwb, row_upb, col_lwb, col_upb, fMatrix, fRowOff, fColOff, fNrowsSub,
                  fNcolsSub);
}

// The whole stored square is read, as for a general matrix.
void TMatrixFSub::operator*=(const TMatrixFSym &source) {
  detail::MultWindowByMatrix(*this, source, "operator*=(const TMatrixFSym &)");
}
