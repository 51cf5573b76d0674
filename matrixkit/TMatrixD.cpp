/*
 * Implements a dense matrix of doubles as a thin layer over shared kernels, reached through the
 * alias K, which receive the matrix itself as an argument. Constructors clear the element pointer
 * first, then either allocate and fill the storage or leave both to a kernel. In-place operations
 * return the same matrix so that calls can be chained, while the free arithmetic and comparison
 * operators take const operands and return a new matrix. Inversion and determinants go through an
 * LU decomposition that uses the matrix's own tolerance fTol, and eigenvectors come from a
 * separate solver object.
 */
#include "matrixkit/TMatrixD.h"

#include "matrixkit/TDecompLU.h"
#include "matrixkit/TMatrixDCramerInv.h"
#include "matrixkit/TMatrixDEigen.h"
#include "matrixkit/TMatrixF.h"
#include "matrixkit/TVectorD.h"
#include "matrixkit/detail/MatrixKernels.h"

#include <cmath>

namespace detail = matrixkit::detail;

using K = detail::DenseKernels<TMatrixD, double>;

// ---- construction

TMatrixD::TMatrixD(int nrows, int ncols, const double *data, const char *option) : fMatrixArray(nullptr) {
  // Allocate has to come first, since SetMatrixArray needs the shape and storage it sets up.
  Allocate(nrows, ncols);
  SetMatrixArray(data, option);
}

TMatrixD::TMatrixD(int nrows, int ncols, const float *data, const char *option) : fMatrixArray(nullptr) {
  Allocate(nrows, ncols);
  SetMatrixArray(data, option);
}

TMatrixD::TMatrixD(int row_lwb, int row_upb, int col_lwb, int col_upb, const double *data, const char *option)
    : fMatrixArray(nullptr) {
  // Bounds are inclusive, hence the + 1: rows 1..3 and columns 0..4 make a 3 x 5 matrix. Allocate
  // takes counts first and lower bounds after them.
  Allocate(row_upb - row_lwb + 1, col_upb - col_lwb + 1, row_lwb, col_lwb);
  SetMatrixArray(data, option);
}

// Widening float to double is exact, so the conversion itself adds no rounding.
TMatrixD::TMatrixD(const TMatrixF &another) : fMatrixArray(nullptr) { K::ConstructConverted(*this, another); }

TMatrixD::TMatrixD(EMatrixCreatorsOp1 op, const TMatrixD &prototype) : fMatrixArray(nullptr) {
  K::Creator1(*this, op, prototype);
}

TMatrixD::TMatrixD(const TMatrixD &a, EMatrixCreatorsOp2 op, const TMatrixD &b) : fMatrixArray(nullptr) {
  K::Creator2(*this, a, op, b);
}

// Shared by the matrix forms of += and -=, which differ in the sign and in the operator name they
// pass.
void TMatrixD::AddElements(const TMatrixD &b, double sign, const char *method) {
  K::AddElements(*this, b, sign, method);
}

// Reports the refused dimensions under the name "Allocate" and then invalidates the matrix.
// Nothing is thrown here, so code that goes on must test IsValid(), as Invert does.
void TMatrixD::BadShape(int no_rows, int no_cols) {
  Error("Allocate", "no_rows=%d no_cols=%d", no_rows, no_cols);
  Invalidate();
}

// A shape mismatch in assignment ends in an invalid target rather than a resized one. To take over
// another matrix's shape, call ResizeTo(m) before assigning.
void TMatrixD::NotCompatible() {
  Error("operator=(const TMatrixD &)", "matrices not compatible");
  Invalidate();
}

void TMatrixD::ForgetShape() { K::ForgetShape(*this); }

// ---- storage

int TMatrixD::Memcpy_m(double *newp, const double *oldp, int copySize, int newSize, int oldSize) {
  return detail::MoveElements(newp, oldp, copySize, newSize, oldSize, kSizeMax);
}

TMatrixD &TMatrixD::Use(int row_lwb, int row_upb, int col_lwb, int col_upb, double *data) {
  return K::Use(*this, row_lwb, row_upb, col_lwb, col_upb, data);
}

TMatrixD &TMatrixD::Use(TMatrixD &a) { return K::Use(*this, a); }

TMatrixDBase &TMatrixD::Clear(const char *) { return K::Clear(*this); }

// The pointer is ignored and the matrix stays as it is; the call is only reported through
// MayNotUse. The column version behaves the same way.
TMatrixDBase &TMatrixD::SetRowIndexArray(int *) {
  MayNotUse("SetRowIndexArray(int *)");
  return *this;
}

TMatrixDBase &TMatrixD::SetColIndexArray(int *) {
  MayNotUse("SetColIndexArray(int *)");
  return *this;
}

// ---- resizing

TMatrixD &TMatrixD::ResizeTo(int nrows, int ncols, int) {
  K::Reshape(*this, nrows, ncols, 0, 0, false, "ResizeTo(int,int)");
  return *this;
}

// Converts inclusive bounds to counts, as the constructor with bounds does, and hands the lower
// bounds on with the flag set to true. The overload taking only counts passes 0, 0 and false.
TMatrixD &TMatrixD::ResizeTo(int row_lwb, int row_upb, int col_lwb, int col_upb, int) {
  K::Reshape(*this, row_upb - row_lwb + 1, col_upb - col_lwb + 1, row_lwb, col_lwb, true,
             "ResizeTo(int,int,int,int)");
  return *this;
}

TMatrixD &TMatrixD::ResizeTo(const TMatrixD &m) {
  // Going through the bounds rather than the counts carries over the index origin of m as well as
  // its size. The elements of m are not copied.
  ResizeTo(m.GetRowLwb(), m.GetRowUpb(), m.GetColLwb(), m.GetColUpb(), -1);
  return *this;
}

// ---- sub-matrices

TMatrixDBase &TMatrixD::GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, TMatrixDBase &target,
                               const char *option) const {
  return K::GetSub(*this, row_lwb, row_upb, col_lwb, col_upb, target, option);
}

TMatrixD TMatrixD::GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, const char *option) const {
  // The empty tmp is passed as the target of the overload above, which does the extraction; the
  // reference it returns is not needed.
  TMatrixD tmp;
  GetSub(row_lwb, row_upb, col_lwb, col_upb, tmp, option);
  return tmp;
}

TMatrixD &TMatrixD::SetSub(int row_lwb, int col_lwb, const TMatrixDBase &source) {
  return K::SetSub(*this, row_lwb, col_lwb, source);
}

// ---- assignment

TMatrixD &TMatrixD::operator=(const TMatrixF &source) {
  return K::AssignConverted(*this, source, "operator=(const TMatrixF &)");
}

TMatrixD &TMatrixD::operator=(double val) { return K::Fill(*this, val); }

// ---- products

void TMatrixD::AMultB(const TMatrixD &a, const TMatrixD &b, int constr) { K::AMultB(*this, a, b, constr); }
void TMatrixD::AtMultB(const TMatrixD &a, const TMatrixD &b, int constr) { K::AtMultB(*this, a, b, constr); }
void TMatrixD::AMultBt(const TMatrixD &a, const TMatrixD &b, int constr) { K::AMultBt(*this, a, b, constr); }

// ---- in-place arithmetic

TMatrixD &TMatrixD::operator+=(double val) {
  // val is a by-value copy, so passing one of this matrix's own elements is fine: the same number
  // is used throughout, even after that element has changed.
  return K::EachElement(*this, [val](double &e) { e += val; });
}

TMatrixD &TMatrixD::operator-=(double val) {
  return K::EachElement(*this, [val](double &e) { e -= val; });
}

TMatrixD &TMatrixD::operator*=(double val) {
  return K::EachElement(*this, [val](double &e) { e *= val; });
}

TMatrixD &TMatrixD::operator+=(const TMatrixD &source) {
  AddElements(source, 1.0, "operator+=(const TMatrixD &)");
  return *this;
}

TMatrixD &TMatrixD::operator-=(const TMatrixD &source) {
  AddElements(source, -1.0, "operator=-(const TMatrixD &)");
  return *this;
}

// This is the matrix product, not an element-by-element one; for the latter use ElementMult.
TMatrixD &TMatrixD::operator*=(const TMatrixD &source) { return K::MultInPlace(*this, source); }

TMatrixD &TMatrixD::operator*=(const TMatrixDDiag_const &diag) {
  // In the six diagonal, column and row operators the bool selects the operation: false
  // multiplies, true divides.
  return K::ScaleByDiag(*this, diag, false, "operator*=(const TMatrixDDiag_const &)");
}

TMatrixD &TMatrixD::operator/=(const TMatrixDDiag_const &diag) {
  return K::ScaleByDiag(*this, diag, true, "operator/=(const TMatrixDDiag_const &)");
}

TMatrixD &TMatrixD::operator*=(const TMatrixDColumn_const &col) {
  return K::ScaleByColumn(*this, col, false, "operator*=(const TMatrixDColumn_const &)");
}

TMatrixD &TMatrixD::operator/=(const TMatrixDColumn_const &col) {
  return K::ScaleByColumn(*this, col, true, "operator/=(const TMatrixDColumn_const &)");
}

TMatrixD &TMatrixD::operator*=(const TMatrixDRow_const &row) {
  return K::ScaleByRow(*this, row, false, "operator*=(const TMatrixDRow_const &)");
}

TMatrixD &TMatrixD::operator/=(const TMatrixDRow_const &row) {
  return K::ScaleByRow(*this, row, true, "operator/=(const TMatrixDRow_const &)");
}

// ---- vector updates

TMatrixD &TMatrixD::Rank1Update(const TVectorD &v, double alpha) { return K::Rank1Update(*this, v, alpha); }

TMatrixD &TMatrixD::Rank1Update(const TVectorD &v1, const TVectorD &v2, double alpha) {
  return K::Rank1Update(*this, v1, v2, alpha);
}

TMatrixD &TMatrixD::NormByColumn(const TVectorD &v, const char *option) {
  // Here the bool means something else than in the scaling operators: false works by column, true
  // by row. Whether to multiply or divide is not fixed here but left to option.
  return K::NormBy(*this, v, option, false);
}

TMatrixD &TMatrixD::NormByRow(const TVectorD &v, const char *option) {
  return K::NormBy(*this, v, option, true);
}

// ---- inversion, transposition, determinant

TMatrixD &TMatrixD::Invert(double *det) {
  // The assertion doubles as the condition, so an invalid matrix is not passed to the
  // decomposition. *this is returned either way, and the return value therefore says nothing about
  // success.
  if (MK_ASSERT(IsValid()))
    TDecompLU::InvertLU(*this, fTol, det);
  return *this;
}

TMatrixD &TMatrixD::InvertFast(double *det) {
  // The kernel gets two routes: the Cramer class as a template argument and LU inversion as a
  // callback. The lambda captures by reference, so it may only run during this call.
  return K::InvertFast<TMatrixDCramerInv>(*this, det, [&] { TDecompLU::InvertLU(*this, fTol, det); });
}

TMatrixD &TMatrixD::Transpose(const TMatrixD &source) { return K::Transpose(*this, source); }

double TMatrixD::Determinant() const {
  double d1, d2;
  Determinant(d1, d2);
  // The determinant arrives as d1 * 2^d2; d1 = 0.75 and d2 = 4 give 12. A result outside the range
  // of double becomes infinity or 0 here, so use the two-argument form for large or badly scaled
  // matrices.
  return d1 * std::pow(2.0, d2);
}

TMatrixD TMatrixD::EigenVectors(TVectorD &eigenValues) const {
  // A non-symmetric matrix can have complex eigenvalues, and just the real parts are handed out.
  // The warning does not stop the calculation.
  if (!IsSymmetric())
    Warning("EigenVectors(TVectorD &)", "Only real part of eigen-values will be returned");
  TMatrixDEigen eigen(*this);
  // Sized before the assignment, so the caller may pass a vector of another length; its old
  // contents are lost.
  eigenValues.ResizeTo(fNrows);
  eigenValues = eigen.GetEigenValuesRe();
  return eigen.GetEigenVectors();
}

void TMatrixD::Determinant(double &d1, double &d2) const {
  // The factorization lives in a local object and the matrix stays unchanged. Nothing is cached,
  // so repeated calls factor it again.
  TDecompLU lu(*this, fTol, 1);
  lu.Det(d1, d2);
}

// ---- free operators

TMatrixD operator+(const TMatrixD &a, const TMatrixD &b) { return detail::CopyPlus(a, b); }
TMatrixD operator+(const TMatrixD &a, double val) { return detail::CopyPlus(a, val); }
// Addition commutes, so swapping the operands is enough.
TMatrixD operator+(double val, const TMatrixD &a) { return a + val; }
TMatrixD operator-(const TMatrixD &a, const TMatrixD &b) { return detail::CopyMinus(a, b); }
TMatrixD operator-(const TMatrixD &a, double val) { return detail::CopyMinus(a, val); }
// Subtraction cannot be swapped like the addition above: with val = 1 and an element 3 the result
// is -2, not 2.
TMatrixD operator-(double val, const TMatrixD &a) { return detail::ScalarMinus(val, a); }
TMatrixD operator*(double val, const TMatrixD &a) { return detail::CopyTimes(a, val); }
// Forwards to the operator above it, which does the work; writing that one in terms of this would
// recurse without end.
TMatrixD operator*(const TMatrixD &a, double val) { return val * a; }
TMatrixD operator*(const TMatrixD &a, const TMatrixD &b) { return TMatrixD(a, TMatrixDBase::kMult, b); }

// An overloaded && or || does not short-circuit, so both operands are evaluated. Like the
// comparisons below, it yields a matrix rather than a bool.
TMatrixD operator&&(const TMatrixD &a, const TMatrixD &b) {
  return K::And(a, b, "operator&&(const TMatrixD&,const TMatrixD&)");
}
TMatrixD operator||(const TMatrixD &a, const TMatrixD &b) {
  return K::Or(a, b, "operator||(const TMatrixD&,const TMatrixD&)");
}
TMatrixD operator>(const TMatrixD &a, const TMatrixD &b) {
  return K::Greater(a, b, "operator|(const TMatrixD&,const TMatrixD&)");
}
TMatrixD operator>=(const TMatrixD &a, const TMatrixD &b) {
  return K::GreaterEq(a, b, "operator>=(const TMatrixD&,const TMatrixD&)");
}
TMatrixD operator<=(const TMatrixD &a, const TMatrixD &b) {
  return K::LessEq(a, b, "operator<=(const TMatrixD&,const TMatrixD&)");
}
TMatrixD operator<(const TMatrixD &a, const TMatrixD &b) {
  return K::Less(a, b, "operator<(const TMatrixD&,const TMatrixD&)");
}
TMatrixD operator!=(const TMatrixD &a, const TMatrixD &b) {
  return K::NotEq(a, b, "operator!=(const TMatrixD&,const TMatrixD&)");
}

// Add, ElementMult and ElementDiv overwrite target and return a reference to it, whereas the
// operators above build a new matrix.
TMatrixD &Add(TMatrixD &target, double scalar, const TMatrixD &source) {
  return K::Add(target, scalar, source, "Add(TMatrixD &,double,const TMatrixD &)");
}

TMatrixD &ElementMult(TMatrixD &target, const TMatrixD &source) {
  return K::ElementMult(target, source, "ElementMult(TMatrixD &,const TMatrixD &)");
}

TMatrixD &ElementDiv(TMatrixD &target, const TMatrixD &source) {
  return K::ElementDiv(target, source, "ElementDiv(TMatrixD &,const TMatrixD &)");
}
