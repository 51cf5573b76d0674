/*
 * Implements the float base class by handing each operation to functions in matrixkit::detail and
 * supplying what is particular to the call: flags, predicates, report texts. Members that return a
 * reference give back the matrix, so calls can be chained. Where a check on IsValid() stands here,
 * it runs before the kernel and skips the work when it fails. The scalar comparisons share one
 * walk and differ in the lambda they pass. The free functions at the end take two matrices, or a
 * matrix and a value, and go through the same kernels.
 */
#include "matrixkit/TMatrixFBase.h"

#include "matrixkit/TVectorF.h"
#include "matrixkit/detail/MatrixKernels.h"

namespace detail = matrixkit::detail;

// ---- array transfer

TMatrixFBase &TMatrixFBase::SetMatrixArray(const float *data, const char *option) {
  // The assertion is used as a value: on an invalid matrix the fill is skipped, the elements stay
  // as they are and the call still returns the matrix.
  if (MK_ASSERT(IsValid()))
    detail::FillFrom(*this, data, option, fNelems);
  return *this;
}

void TMatrixFBase::GetMatrix2Array(float *data, const char *option) const {
  detail::GetMatrix2Array(*this, data, option);
}

// ---- row pieces

TMatrixFBase &TMatrixFBase::InsertRow(int rown, int coln, const float *v, int n) {
  return detail::InsertRow(*this, rown, coln, v, n);
}

void TMatrixFBase::ExtractRow(int rown, int coln, float *v, int n) const {
  detail::ExtractRow(*this, rown, coln, v, n);
}

TMatrixFBase &TMatrixFBase::Shift(int row_shift, int col_shift) {
  // Only the lower bounds move; elements and sizes stay. Rows 0..2 shifted by 1 are afterwards
  // addressed as 1..3, because GetRowUpb() is computed from the lower bound.
  fRowLwb += row_shift;
  fColLwb += col_shift;
  return *this;
}

// ---- shape predicates

bool TMatrixFBase::IsSymmetric() const { return detail::IsSymmetric(*this); }

bool TMatrixFBase::IsUnitMatrix() const {
  // The && keeps the pattern walk away from an invalid matrix, which answers false. IsDiagonal
  // runs the same walk and differs in the flag alone.
  return MK_ASSERT(IsValid()) && detail::NearDiagonalPattern(*this, true);
}

bool TMatrixFBase::IsDiagonal() const {
  return MK_ASSERT(IsValid()) && detail::NearDiagonalPattern(*this, false);
}

double TMatrixFBase::Determinant() const {
  // Runs for a derived class that has no override. The returned 0 is a filler, not a computed
  // determinant.
  AbstractMethod("Determinant()");
  return 0;
}

void TMatrixFBase::Determinant(double &d1, double &d2) const {
  AbstractMethod("Determinant()");
  // Both outputs are set even though nothing was computed, so the caller does not go on with
  // uninitialised values.
  d1 = 0;
  d2 = 0;
}

// ---- element-wise transformations

TMatrixFBase &TMatrixFBase::Trim() { return detail::Trim(*this); }
TMatrixFBase &TMatrixFBase::Zero() { return detail::Zero(*this); }
TMatrixFBase &TMatrixFBase::Abs() { return detail::Abs(*this); }
TMatrixFBase &TMatrixFBase::Sqr() { return detail::Sqr(*this); }
TMatrixFBase &TMatrixFBase::Sqrt() { return detail::Sqrt(*this); }
TMatrixFBase &TMatrixFBase::UnitMatrix() { return detail::UnitMatrix(*this); }

TMatrixFBase &TMatrixFBase::NormByDiag(const TVectorF &v, const char *option) {
  return detail::NormByDiag(*this, v, option);
}

// ---- reductions

float TMatrixFBase::RowNorm() const { return detail::RowNorm(*this); }
float TMatrixFBase::ColNorm() const { return detail::ColNorm(*this); }
float TMatrixFBase::E2Norm() const { return detail::E2Norm(*this); }
int TMatrixFBase::NonZeros() const { return detail::NonZeros(*this); }
float TMatrixFBase::Sum() const { return detail::Sum(*this); }
float TMatrixFBase::Min() const { return detail::Min(*this); }
float TMatrixFBase::Max() const { return detail::Max(*this); }

TMatrixFBase &TMatrixFBase::Apply(const TElementActionF &action) { return detail::Apply(*this, action); }

TMatrixFBase &TMatrixFBase::Apply(const TElementPosActionF &action) {
  return detail::ApplyPositional(*this, action);
}

TMatrixFBase &TMatrixFBase::Randomize(float alpha, float beta, double &seed) {
  // The seed is a non-const reference all the way down, so the kernel works on the caller's own
  // variable.
  return detail::Randomize(*this, alpha, beta, seed);
}

// ---- comparisons with a scalar

bool TMatrixFBase::operator==(float value) const {
  // The lambda captures the value by copy and is asked about stored elements. Floats are compared
  // exactly, so the tolerance fTol plays no part here.
  return detail::AllStored(*this, [value](float e) { return e == value; });
}
bool TMatrixFBase::operator!=(float value) const {
  // Without stored elements the walk has nothing to test. Such a matrix counts as zero throughout,
  // so "differs from 0" is answered false before the walk.
  if (fNelems == 0 && value == 0)
    return false;
  return detail::AllStored(*this, [value](float e) { return e != value; });
}
bool TMatrixFBase::operator<(float value) const {
  return detail::AllStored(*this, [value](float e) { return e < value; });
}
bool TMatrixFBase::operator<=(float value) const {
  return detail::AllStored(*this, [value](float e) { return e <= value; });
}
bool TMatrixFBase::operator>(float value) const {
  return detail::AllStored(*this, [value](float e) { return e > value; });
}
bool TMatrixFBase::operator>=(float value) const {
  return detail::AllStored(*this, [value](float e) { return e >= value; });
}

// ---- printing

// The name is shown as given, in blocks of 5 columns.
void TMatrixFBase::Print(const char *name) const {
  detail::Print(*this, "\n%dx%d matrix %s is as follows", name, 5);
}

// ---- free functions

bool AreCompatible(const TMatrixFBase &m1, const TMatrixFBase &m2, int verbose) {
  // The two texts let a report tell which operand was invalid.
  return detail::Compatible(m1, m2, verbose, "matrix 1 not valid", "matrix 2 not valid");
}

bool AreCompatible(const TMatrixFBase &m1, const TMatrixDBase &m2, int verbose) {
  return detail::Compatible(m1, m2, verbose, "matrix 1 not valid", "matrix 2 not valid");
}

bool operator==(const TMatrixFBase &m1, const TMatrixFBase &m2) { return detail::BytewiseEqual(m1, m2); }

float E2Norm(const TMatrixFBase &m1, const TMatrixFBase &m2) { return detail::E2Norm(m1, m2); }

void Compare(const TMatrixFBase &m1, const TMatrixFBase &m2) {
  // The compatibility test runs with verbose at its default of 0, and its answer is handed to the
  // kernel.
  detail::CompareMatrices(m1, m2, AreCompatible(m1, m2),
                          "Compare(const TMatrixFBase &,const TMatrixFBase &)");
}

bool VerifyMatrixValue(const TMatrixFBase &m, float value, int verbose, float max_dev) {
  return detail::VerifyMatrixValue(m, value, verbose, max_dev);
}

// Invalid or differently shaped operands give false without a report, also
// in verbose mode; two zero matrices pass through the walk.
bool VerifyMatrixIdentity(const TMatrixFBase &m1, const TMatrixFBase &m2, int verbose, float max_dev) {
  // Validity is asked before shape, and both before the walk, so the walk can rely on two valid
  // matrices of the same shape.
  if (!m1.IsValid() || !m2.IsValid() || !detail::SameShape(m1, m2))
    return false;
  return detail::VerifyIdentityWalk(m1, m2, verbose, max_dev);
}
