#include "matrixkit/TMatrixFUtils.h"

#include "matrixkit/TMatrixFSym.h"
#include "matrixkit/TVectorF.h"
#include "matrixkit/VectorKernels.h"

// The algorithms are those of the double views (VectorKernels.h), run in
// float with the float views' texts.

using mkvec::Line;

void TMatrixFRow_const::BadRow(const char *method) { TError::Error(method, "row index out of bounds"); }

bool TMatrixFRow_const::RowRefused(bool valid) {
  if (!MK_ASSERT(valid))
    return false;
  BadRow("TMatrixFRow_const(const TMatrixF &,int)");
  return true;
}

// ---- row -------------------------------------------------------------------------------

void TMatrixFRow::operator=(float val) { mkvec::ScalarOnLine<Line::kRow>(*this, val, mkvec::AssignOp()); }
void TMatrixFRow::operator+=(float val) { mkvec::ScalarOnLine<Line::kRow>(*this, val, mkvec::AddOp()); }
void TMatrixFRow::operator*=(float val) { mkvec::ScalarOnLine<Line::kRow>(*this, val, mkvec::MultOp()); }

void TMatrixFRow::operator=(const TMatrixFRow_const &mr) {
  mkvec::CombineLines<Line::kRow>(*this, mr, true, "operator=(const TMatrixFRow_const &)",
                                  "matrix rows not compatible", mkvec::AssignOp());
}

void TMatrixFRow::operator=(const TVectorF &vec) {
  mkvec::AssignVectorToLine<Line::kRow>(*this, vec, "operator=(const TVectorF &)",
                                        "vector length != matrix-row length");
}

void TMatrixFRow::operator+=(const TMatrixFRow_const &r) {
  mkvec::CombineLines<Line::kRow>(*this, r, false, "operator+=(const TMatrixFRow_const &)",
                                  "different row lengths", mkvec::AddOp());
}

void TMatrixFRow::operator*=(const TMatrixFRow_const &r) {
  mkvec::CombineLines<Line::kRow>(*this, r, false, "operator*=(const TMatrixFRow_const &)",
                                  "different row lengths", mkvec::MultOp());
}

// ---- column ------------------------------------------------------------------------------

TMatrixFColumn_const::TMatrixFColumn_const(const TMatrixF &matrix, int col)
    : fMatrix(nullptr), fColInd(0), fInc(0), fPtr(nullptr) {
  mkvec::BindColumn(matrix, col, fMatrix, fColInd, fInc, fPtr, "TMatrixFColumn_const(const TMatrixF &,int)");
}

void TMatrixFColumn::operator=(float val) {
  mkvec::ScalarOnLine<Line::kColumn>(*this, val, mkvec::AssignOp());
}
void TMatrixFColumn::operator+=(float val) { mkvec::ScalarOnLine<Line::kColumn>(*this, val, mkvec::AddOp()); }
void TMatrixFColumn::operator*=(float val) {
  mkvec::ScalarOnLine<Line::kColumn>(*this, val, mkvec::MultOp());
}

void TMatrixFColumn::operator=(const TMatrixFColumn_const &mc) {
  mkvec::CombineLines<Line::kColumn>(*this, mc, true, "operator=(const TMatrixFColumn_const &)",
                                     "matrix columns not compatible", mkvec::AssignOp());
}

void TMatrixFColumn::operator=(const TVectorF &vec) {
  mkvec::AssignVectorToLine<Line::kColumn>(*this, vec, "operator=(const TVectorF &)",
                                           "vector length != matrix-column length");
}

void TMatrixFColumn::operator+=(const TMatrixFColumn_const &mc) {
  mkvec::CombineLines<Line::kColumn>(*this, mc, false, "operator+=(const TMatrixFColumn_const &)",
                                     "different row lengths", mkvec::AddOp());
}

void TMatrixFColumn::operator*=(const TMatrixFColumn_const &mc) {
  mkvec::CombineLines<Line::kColumn>(*this, mc, false, "operator*=(const TMatrixFColumn_const &)",
                                     "different row lengths", mkvec::MultOp());
}

// ---- diagonal ------------------------------------------------------------------------------

TMatrixFDiag_const::TMatrixFDiag_const(const TMatrixF &matrix)
    : fMatrix(nullptr), fInc(0), fNdiag(0), fPtr(nullptr) {
  mkvec::BindDiag(matrix, fMatrix, fInc, fNdiag, fPtr);
}

void TMatrixFDiag::operator=(float val) { mkvec::ScalarOnLine<Line::kDiag>(*this, val, mkvec::AssignOp()); }
void TMatrixFDiag::operator+=(float val) { mkvec::ScalarOnLine<Line::kDiag>(*this, val, mkvec::AddOp()); }
void TMatrixFDiag::operator*=(float val) { mkvec::ScalarOnLine<Line::kDiag>(*this, val, mkvec::MultOp()); }

void TMatrixFDiag::operator=(const TMatrixFDiag_const &md) {
  mkvec::CombineLines<Line::kDiag>(*this, md, true, "operator=(const TMatrixFDiag_const &)",
                                   "diagonals not compatible", mkvec::AssignOp());
}

void TMatrixFDiag::operator=(const TVectorF &vec) {
  mkvec::AssignVectorToLine<Line::kDiag>(*this, vec, "operator=(const TVectorF &)",
                                         "vector length != matrix-diagonal length");
}

void TMatrixFDiag::operator+=(const TMatrixFDiag_const &md) {
  mkvec::CombineLines<Line::kDiag>(*this, md, false, "operator+=(const TMatrixFDiag_const &)",
                                   "matrix-diagonal's different length", mkvec::AddOp());
}

void TMatrixFDiag::operator*=(const TMatrixFDiag_const &md) {
  mkvec::CombineLines<Line::kDiag>(*this, md, false, "operator*=(const TMatrixFDiag_const &)",
                                   "matrix-diagonal's different length", mkvec::MultOp());
}

// ---- flat ------------------------------------------------------------------------------------

TMatrixFFlat_const::TMatrixFFlat_const(const TMatrixF &matrix) : fMatrix(nullptr), fNelems(0), fPtr(nullptr) {
  mkvec::BindFlat(matrix, fMatrix, fNelems, fPtr);
}

void TMatrixFFlat::operator=(float val) { mkvec::ScalarOnLine<Line::kFlat>(*this, val, mkvec::AssignOp()); }
void TMatrixFFlat::operator+=(float val) { mkvec::ScalarOnLine<Line::kFlat>(*this, val, mkvec::AddOp()); }
void TMatrixFFlat::operator*=(float val) { mkvec::ScalarOnLine<Line::kFlat>(*this, val, mkvec::MultOp()); }

void TMatrixFFlat::operator=(const TMatrixFFlat_const &mf) {
  mkvec::CombineLines<Line::kFlat>(*this, mf, true, "operator=(const TMatrixFFlat_const &)",
                                   "matrix lengths different", mkvec::AssignOp());
}

void TMatrixFFlat::operator=(const TVectorF &vec) {
  mkvec::AssignVectorToLine<Line::kFlat>(*this, vec, "operator=(const TVectorF &)",
                                         "vector length != # matrix-elements");
}

void TMatrixFFlat::operator+=(const TMatrixFFlat_const &mf) {
  mkvec::CombineLines<Line::kFlat>(*this, mf, false, "operator+=(const TMatrixFFlat_const &)",
                                   "matrices lengths different", mkvec::AddOp());
}

void TMatrixFFlat::operator*=(const TMatrixFFlat_const &mf) {
  mkvec::CombineLines<Line::kFlat>(*this, mf, false, "operator*=(const TMatrixFFlat_const &)",
                                   "matrices lengths different", mkvec::MultOp());
}

// ---- sub-matrix windows ----------------------------------------------------------------------

TMatrixFSub_const::TMatrixFSub_const(const TMatrixF &matrix, int row_lwb, int row_upb, int col_lwb,
                                     int col_upb)
    : fMatrix(nullptr), fRowOff(0), fColOff(0), fNrowsSub(0), fNcolsSub(0) {
  mkvec::BindSub(matrix, row_lwb, row_upb, col_lwb, col_upb, fMatrix, fRowOff, fColOff, fNrowsSub, fNcolsSub);
}

TMatrixFSub::TMatrixFSub(const TMatrixFSub &ms) : TMatrixFSub_const(ms) { *this = ms; }

void TMatrixFSub::operator=(float val) { mkvec::ScalarOnWindow(*this, val, mkvec::AssignOp()); }
void TMatrixFSub::operator+=(float val) { mkvec::ScalarOnWindow(*this, val, mkvec::AddOp()); }
void TMatrixFSub::operator*=(float val) { mkvec::ScalarOnWindow(*this, val, mkvec::MultOp()); }

void TMatrixFSub::operator=(const TMatrixFSub_const &ms) {
  mkvec::CombineWindows<TMatrixF>(*this, ms, true, "operator=(const TMatrixFSub_const &)", mkvec::AssignOp());
}

void TMatrixFSub::operator+=(const TMatrixFSub_const &ms) {
  mkvec::CombineWindows<TMatrixF>(*this, ms, false, "operator+=(const TMatrixFSub_const &)", mkvec::AddOp());
}

void TMatrixFSub::operator=(const TMatrixFBase &m) {
  mkvec::AssignMatrixToWindow(*this, m, "operator=(const TMatrixFBase &)");
}

void TMatrixFSub::operator+=(const TMatrixFBase &m) {
  mkvec::AddMatrixToWindow(*this, m, "operator+=(const TMatrixFBase &)");
}

void TMatrixFSub::operator*=(const TMatrixF &source) {
  mkvec::MultWindowByMatrix(*this, source, "operator*=(const TMatrixF &)");
}

void TMatrixFSub::operator*=(const TMatrixFSub_const &source) {
  mkvec::MultWindowByWindow<TMatrixF>(*this, source, "operator*=(const TMatrixFSub_const &)");
}

void TMatrixFSub::Rank1Update(const TVectorF &v, float alpha) { mkvec::Rank1Update(*this, v, alpha); }

// ---- views of a symmetric matrix: its full square is stored, so a view addresses it as it
// would a general matrix ------------------------------------------------------------------------

TMatrixFRow_const::TMatrixFRow_const(const TMatrixFSym &matrix, int row)
    : fMatrix(nullptr), fRowInd(0), fInc(0), fPtr(nullptr) {
  if (!MK_ASSERT(matrix.IsValid()))
    return;
  int rowInd;
  const float *ptr = nullptr;
  if (!mkvec::BindRow(matrix, row, rowInd, ptr)) {
    fRowInd = rowInd; // a bad row keeps its index
    BadRow("TMatrixFRow_const(const TMatrixFSym &,int)");
    return;
  }
  fRowInd = rowInd;
  fMatrix = &matrix;
  fPtr = ptr;
  fInc = 1;
}

TMatrixFColumn_const::TMatrixFColumn_const(const TMatrixFSym &matrix, int col)
    : fMatrix(nullptr), fColInd(0), fInc(0), fPtr(nullptr) {
  mkvec::BindColumn(matrix, col, fMatrix, fColInd, fInc, fPtr,
                    "TMatrixFColumn_const(const TMatrixFSym &,int)");
}

TMatrixFDiag_const::TMatrixFDiag_const(const TMatrixFSym &matrix)
    : fMatrix(nullptr), fInc(0), fNdiag(0), fPtr(nullptr) {
  mkvec::BindDiag(matrix, fMatrix, fInc, fNdiag, fPtr);
}

TMatrixFFlat_const::TMatrixFFlat_const(const TMatrixFSym &matrix)
    : fMatrix(nullptr), fNelems(0), fPtr(nullptr) {
  mkvec::BindFlat(matrix, fMatrix, fNelems, fPtr);
}

TMatrixFSub_const::TMatrixFSub_const(const TMatrixFSym &matrix, int row_lwb, int row_upb, int col_lwb,
                                     int col_upb)
    : fMatrix(nullptr), fRowOff(0), fColOff(0), fNrowsSub(0), fNcolsSub(0) {
  mkvec::BindSub(matrix, row_lwb, row_upb, col_lwb, col_upb, fMatrix, fRowOff, fColOff, fNrowsSub, fNcolsSub);
}

// The whole stored square is read, as for a general matrix.
void TMatrixFSub::operator*=(const TMatrixFSym &source) {
  mkvec::MultWindowByMatrix(*this, source, "operator*=(const TMatrixFSym &)");
}
