/*
 * Implements the writing operators and the binding constructors of the double views, and the
 * conversion to and from row-pointer arrays. Each view operator forwards to a shared template,
 * choosing the kind of line by a Line value and the arithmetic by a functor such as AddOp, and
 * passing the texts for error reports where operands can mismatch. Binding constructors start from
 * an empty view and let a Bind function fill in the members. The conversion templates rely on one
 * memory layout, which the allocating and the releasing side have to keep in step.
 */
#include "matrixkit/TMatrixDUtils.h"

#include "matrixkit/TVectorD.h"
#include "matrixkit/detail/VectorKernels.h"

#include "platform/rtl/Exception.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace detail = matrixkit::detail;

// The view algorithms are shared with the float views (detail/VectorKernels.h);
// this unit gives them the double views' texts.

using detail::Line;

// Kept out of line, so that the inline row constructor carries no error text of its own.
void TMatrixDRow_const::BadRow(const char *method) { TError::Error(method, "row index out of bounds"); }

// Reached when BindRow has refused. An invalid matrix fails the check and gives false, so the view
// keeps index 0; a valid matrix means the row was out of range, which is reported, and true tells
// the constructor to store the bad index.
bool TMatrixDRow_const::RowRefused(bool valid) {
  if (!MK_ASSERT(valid))
    return false;
  BadRow("TMatrixDRow_const(const TMatrixD &,int)");
  return true;
}

// ---- row

void TMatrixDRow::operator=(double val) { detail::ScalarOnLine<Line::kRow>(*this, val, detail::AssignOp()); }
void TMatrixDRow::operator+=(double val) { detail::ScalarOnLine<Line::kRow>(*this, val, detail::AddOp()); }
void TMatrixDRow::operator*=(double val) { detail::ScalarOnLine<Line::kRow>(*this, val, detail::MultOp()); }

// The flag after the operands is true for plain assignment and false for += and *=, in the line
// views and the windows alike; keep to this when adding an operator.
void TMatrixDRow::operator=(const TMatrixDRow_const &mr) {
  detail::CombineLines<Line::kRow>(*this, mr, true, "operator=(const TMatrixDRow_const &)",
                                   "matrix rows not compatible", detail::AssignOp());
}

// A vector is not a view, so it takes its own template instead of CombineLines; the text covers a
// vector whose length differs from the row's.
void TMatrixDRow::operator=(const TVectorD &vec) {
  detail::AssignVectorToLine<Line::kRow>(*this, vec, "operator=(const TVectorD &)",
                                         "vector length != matrix-row length");
}

void TMatrixDRow::operator+=(const TMatrixDRow_const &r) {
  detail::CombineLines<Line::kRow>(*this, r, false, "operator+=(const TMatrixDRow_const &)",
                                   "different row lengths", detail::AddOp());
}

void TMatrixDRow::operator*=(const TMatrixDRow_const &r) {
  detail::CombineLines<Line::kRow>(*this, r, false, "operator*=(const TMatrixDRow_const &)",
                                   "different row lengths", detail::MultOp());
}

// ---- column

TMatrixDColumn_const::TMatrixDColumn_const(const TMatrixD &matrix, int col)
    : fMatrix(nullptr), fColInd(0), fInc(0), fPtr(nullptr) {
  // The initialisers have already made this an empty view with null pointers, so members that
  // BindColumn leaves alone keep that state. The text names this constructor in reports.
  detail::BindColumn(matrix, col, fMatrix, fColInd, fInc, fPtr, "TMatrixDColumn_const(const TMatrixD &,int)");
}

void TMatrixDColumn::operator=(double val) {
  detail::ScalarOnLine<Line::kColumn>(*this, val, detail::AssignOp());
}
void TMatrixDColumn::operator+=(double val) {
  detail::ScalarOnLine<Line::kColumn>(*this, val, detail::AddOp());
}
void TMatrixDColumn::operator*=(double val) {
  detail::ScalarOnLine<Line::kColumn>(*this, val, detail::MultOp());
}

void TMatrixDColumn::operator=(const TMatrixDColumn_const &mc) {
  detail::CombineLines<Line::kColumn>(*this, mc, true, "operator=(const TMatrixDColumn_const &)",
                                      "matrix columns not compatible", detail::AssignOp());
}

void TMatrixDColumn::operator=(const TVectorD &vec) {
  detail::AssignVectorToLine<Line::kColumn>(*this, vec, "operator=(const TVectorD &)",
                                            "vector length != matrix-column length");
}

void TMatrixDColumn::operator+=(const TMatrixDColumn_const &mc) {
  detail::CombineLines<Line::kColumn>(*this, mc, false, "operator+=(const TMatrixDColumn_const &)",
                                      "different row lengths", detail::AddOp());
}

void TMatrixDColumn::operator*=(const TMatrixDColumn_const &mc) {
  detail::CombineLines<Line::kColumn>(*this, mc, false, "operator*=(const TMatrixDColumn_const &)",
                                      "different row lengths", detail::MultOp());
}

// ---- diagonal

TMatrixDDiag_const::TMatrixDDiag_const(const TMatrixD &matrix)
    : fMatrix(nullptr), fInc(0), fNdiag(0), fPtr(nullptr) {
  // Takes no index and no method text, unlike the column binding: a matrix has one main diagonal,
  // so there is no position to refuse.
  detail::BindDiag(matrix, fMatrix, fInc, fNdiag, fPtr);
}

void TMatrixDDiag::operator=(double val) {
  detail::ScalarOnLine<Line::kDiag>(*this, val, detail::AssignOp());
}
void TMatrixDDiag::operator+=(double val) { detail::ScalarOnLine<Line::kDiag>(*this, val, detail::AddOp()); }
void TMatrixDDiag::operator*=(double val) { detail::ScalarOnLine<Line::kDiag>(*this, val, detail::MultOp()); }

void TMatrixDDiag::operator=(const TMatrixDDiag_const &md) {
  detail::CombineLines<Line::kDiag>(*this, md, true, "operator=(const TMatrixDDiag_const &)",
                                    "diagonals not compatible", detail::AssignOp());
}

void TMatrixDDiag::operator=(const TVectorD &vec) {
  detail::AssignVectorToLine<Line::kDiag>(*this, vec, "operator=(const TVectorD &)",
                                          "vector length != matrix-diagonal length");
}

void TMatrixDDiag::operator+=(const TMatrixDDiag_const &md) {
  detail::CombineLines<Line::kDiag>(*this, md, false, "operator+=(const TMatrixDDiag_const &)",
                                    "matrix-diagonal's different length", detail::AddOp());
}

void TMatrixDDiag::operator*=(const TMatrixDDiag_const &md) {
  detail::CombineLines<Line::kDiag>(*this, md, false, "operator*=(const TMatrixDDiag_const &)",
                                    "matrix-diagonal's different length", detail::MultOp());
}

// ---- flat

TMatrixDFlat_const::TMatrixDFlat_const(const TMatrixD &matrix) : fMatrix(nullptr), fNelems(0), fPtr(nullptr) {
  // No increment is handed over, since the flat view walks the elements with a fixed step of 1.
  detail::BindFlat(matrix, fMatrix, fNelems, fPtr);
}

void TMatrixDFlat::operator=(double val) {
  detail::ScalarOnLine<Line::kFlat>(*this, val, detail::AssignOp());
}
void TMatrixDFlat::operator+=(double val) { detail::ScalarOnLine<Line::kFlat>(*this, val, detail::AddOp()); }
void TMatrixDFlat::operator*=(double val) { detail::ScalarOnLine<Line::kFlat>(*this, val, detail::MultOp()); }

void TMatrixDFlat::operator=(const TMatrixDFlat_const &mf) {
  detail::CombineLines<Line::kFlat>(*this, mf, true, "operator=(const TMatrixDFlat_const &)",
                                    "matrix lengths different", detail::AssignOp());
}

void TMatrixDFlat::operator=(const TVectorD &vec) {
  detail::AssignVectorToLine<Line::kFlat>(*this, vec, "operator=(const TVectorD &)",
                                          "vector length != # matrix-elements");
}

void TMatrixDFlat::operator+=(const TMatrixDFlat_const &mf) {
  detail::CombineLines<Line::kFlat>(*this, mf, false, "operator+=(const TMatrixDFlat_const &)",
                                    "matrices lengths different", detail::AddOp());
}

void TMatrixDFlat::operator*=(const TMatrixDFlat_const &mf) {
  detail::CombineLines<Line::kFlat>(*this, mf, false, "operator*=(const TMatrixDFlat_const &)",
                                    "matrices lengths different", detail::MultOp());
}

// ---- sub-matrix windows

TMatrixDSub_const::TMatrixDSub_const(const TMatrixD &matrix, int row_lwb, int row_upb, int col_lwb,
                                     int col_upb)
    : fMatrix(nullptr), fRowOff(0), fColOff(0), fNrowsSub(0), fNcolsSub(0) {
  detail::BindSub(matrix, row_lwb, row_upb, col_lwb, col_upb, fMatrix, fRowOff, fColOff, fNrowsSub,
                  fNcolsSub);
}

// The base copy binds the new object to the same window. The assignment then picks the TMatrixDSub
// overload, which forwards to CombineWindows with source and target covering the same elements; it
// does not create separate storage.
TMatrixDSub::TMatrixDSub(const TMatrixDSub &ms) : TMatrixDSub_const(ms) { *this = ms; }

void TMatrixDSub::operator=(double val) { detail::ScalarOnWindow(*this, val, detail::AssignOp()); }
void TMatrixDSub::operator+=(double val) { detail::ScalarOnWindow(*this, val, detail::AddOp()); }
void TMatrixDSub::operator*=(double val) { detail::ScalarOnWindow(*this, val, detail::MultOp()); }

void TMatrixDSub::operator=(const TMatrixDSub_const &ms) {
  // Windows need no line kind but name the matrix type explicitly, and the mismatch text is not
  // passed in as it is for lines.
  detail::CombineWindows<TMatrixD>(*this, ms, true, "operator=(const TMatrixDSub_const &)",
                                   detail::AssignOp());
}

void TMatrixDSub::operator+=(const TMatrixDSub_const &ms) {
  detail::CombineWindows<TMatrixD>(*this, ms, false, "operator+=(const TMatrixDSub_const &)",
                                   detail::AddOp());
}

// Accepts the base class, so the source is not tied to one concrete matrix type; a window as
// source goes to the overload above.
void TMatrixDSub::operator=(const TMatrixDBase &m) {
  detail::AssignMatrixToWindow(*this, m, "operator=(const TMatrixDBase &)");
}

void TMatrixDSub::operator+=(const TMatrixDBase &m) {
  detail::AddMatrixToWindow(*this, m, "operator+=(const TMatrixDBase &)");
}

void TMatrixDSub::operator*=(const TMatrixD &source) {
  // A product needs more than element-wise work, so it has its own template and takes no functor.
  detail::MultWindowByMatrix(*this, source, "operator*=(const TMatrixD &)");
}

void TMatrixDSub::operator*=(const TMatrixDSub_const &source) {
  detail::MultWindowByWindow<TMatrixD>(*this, source, "operator*=(const TMatrixDSub_const &)");
}

void TMatrixDSub::Rank1Update(const TVectorD &v, double alpha) { detail::Rank1Update(*this, v, alpha); }

// ---- row-pointer arrays

namespace {

// Pointer block and element block in one layout: a[nrl + k][ncl + j] is
// element (k, j). The pointer block always has room for P[1], also for a
// matrix without rows, so that the release can find the element block.
template <class T> T **AllocateNR(const TMatrixDBase &m, int nrl, int ncl, const char *what) {
  const int nr = m.GetNrows(), nc = m.GetNcols();
  // Slot 0 is never used; the row pointers fill slots 1 to nr. With nr = 0 two slots remain, so
  // the assignment to p[1] below stays inside the block.
  T **p = static_cast<T **>(std::malloc(sizeof(T *) * static_cast<size_t>(std::max(nr, 1) + 1)));
  if (!p)
    throw plat::Exception(std::string("Memory allocation failure 1 in ") + what + "()");
  // The extra element pays for the unused first one and keeps the size above zero for an empty
  // matrix, so that a null result can only mean failure.
  T *e = static_cast<T *>(std::malloc(sizeof(T) * (static_cast<size_t>(nr) * nc + 1)));
  if (!e) {
    // The caller gets no pointer when this throws, so the first block has to be released here.
    std::free(p);
    throw plat::Exception(std::string("Memory allocation failure 2 in ") + what + "()");
  }
  // The first element sits at e[1]. For 2 rows, 3 columns and both offsets 1, p[1] is e and p[2]
  // is e + 3, so a[1][1] is e[1] and a[2][3] is e[6], the last of the 7 allocated elements.
  p[1] = e + 1 - ncl;
  for (int k = 1; k < nr; ++k)
    p[1 + k] = p[k] + nc;
  T **a = p + 1 - nrl;
  // The array counts from the caller's offsets while m is read from its own lower bounds, so the
  // two index origins stay independent. For float the cast can lose precision.
  for (int k = 0; k < nr; ++k)
    for (int j = 0; j < nc; ++j)
      a[nrl + k][ncl + j] = static_cast<T>(m(m.GetRowLwb() + k, m.GetColLwb() + j));
  return a;
}

template <class T> void FillNR(const TMatrixDBase &m, T **a, int nrl, int ncl) {
  // A null array is skipped without a report. Otherwise a must already have room for every row and
  // column of m from nrl and ncl on, as no sizes are passed that could be checked.
  if (!a)
    return;
  for (int k = 0; k < m.GetNrows(); ++k)
    for (int j = 0; j < m.GetNcols(); ++j)
      a[nrl + k][ncl + j] = static_cast<T>(m(m.GetRowLwb() + k, m.GetColLwb() + j));
}

template <class T> TMatrixD *FromNR(T **a, int nrl, int nrh, int ncl, int nch, int row_lwb, int col_lwb) {
  // Upper bounds are inclusive: nrl = 1, nrh = 3 and row_lwb = 0 give rows 0 to 2. The unique_ptr
  // frees the matrix should the copying throw.
  auto m = std::make_unique<TMatrixD>(row_lwb, row_lwb + nrh - nrl, col_lwb, col_lwb + nch - ncl);
  for (int k = 0; k <= nrh - nrl; ++k)
    for (int j = 0; j <= nch - ncl; ++j)
      (*m)[row_lwb + k](col_lwb + j) = a[nrl + k][ncl + j];
  // Ownership passes to the caller, who has to delete the matrix.
  return m.release();
}

template <class T> void FreeNR(T **a, int nrl, int ncl) {
  // Undoes the offsets of AllocateNR: a[nrl] is e + 1 - ncl, so adding ncl - 1 gives back e. This
  // must come before the pointer block is freed, because a[nrl] is read from that block. The
  // caller must pass the original offsets and leave the first row pointer as it was, even after
  // permuting rows.
  std::free(a[nrl] + ncl - 1);
  std::free(a + nrl - 1);
}

} // namespace

float **TNRConverter::TMatrixDBaseToNRFloatMatrix(const TMatrixDBase &m, int nrl, int ncl) {
  // The name is passed along for the text of the exception thrown when either block cannot be
  // allocated.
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
  // The element type is deduced from a; the result holds doubles in either case, so widening from
  // float loses nothing.
  return FromNR(a, nrl, nrh, ncl, nch, row_lwb, col_lwb);
}

TMatrixD *TNRConverter::NRDoubleMatrixToTMatrixD(double **a, int nrl, int nrh, int ncl, int nch, int row_lwb,
                                                 int col_lwb) {
  return FromNR(a, nrl, nrh, ncl, nch, row_lwb, col_lwb);
}

void TNRConverter::FreeNRMatrix(float **a, int nrl, int ncl) { FreeNR(a, nrl, ncl); }
void TNRConverter::FreeNRMatrix(double **a, int nrl, int ncl) { FreeNR(a, nrl, ncl); }
