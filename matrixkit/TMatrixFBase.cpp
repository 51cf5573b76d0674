#include "matrixkit/TMatrixFBase.h"

#include "matrixkit/MatrixKernels.h"
#include "matrixkit/TVectorF.h"

// ---- array transfer ---------------------------------------------------------

TMatrixFBase &TMatrixFBase::SetMatrixArray(const float *data, const char *option) {
  if (MK_ASSERT(IsValid()))
    mkmat::FillFrom(*this, data, option, fNelems);
  return *this;
}

void TMatrixFBase::GetMatrix2Array(float *data, const char *option) const {
  mkmat::GetMatrix2Array(*this, data, option);
}

// ---- row pieces -------------------------------------------------------------

TMatrixFBase &TMatrixFBase::InsertRow(int rown, int coln, const float *v, int n) {
  return mkmat::InsertRow(*this, rown, coln, v, n);
}

void TMatrixFBase::ExtractRow(int rown, int coln, float *v, int n) const {
  mkmat::ExtractRow(*this, rown, coln, v, n);
}

TMatrixFBase &TMatrixFBase::Shift(int row_shift, int col_shift) {
  fRowLwb += row_shift;
  fColLwb += col_shift;
  return *this;
}

// ---- shape predicates -------------------------------------------------------

bool TMatrixFBase::IsSymmetric() const { return mkmat::IsSymmetric(*this); }

bool TMatrixFBase::IsUnitMatrix() const { return MK_ASSERT(IsValid()) && mkmat::NearDiagonalPattern(*this, true); }

bool TMatrixFBase::IsDiagonal() const { return MK_ASSERT(IsValid()) && mkmat::NearDiagonalPattern(*this, false); }

double TMatrixFBase::Determinant() const {
  AbstractMethod("Determinant()");
  return 0;
}

void TMatrixFBase::Determinant(double &d1, double &d2) const {
  AbstractMethod("Determinant()");
  d1 = 0;
  d2 = 0;
}

// ---- element-wise transformations ---------------------------------------------

TMatrixFBase &TMatrixFBase::Trim() { return mkmat::Trim(*this); }
TMatrixFBase &TMatrixFBase::Zero() { return mkmat::Zero(*this); }
TMatrixFBase &TMatrixFBase::Abs() { return mkmat::Abs(*this); }
TMatrixFBase &TMatrixFBase::Sqr() { return mkmat::Sqr(*this); }
TMatrixFBase &TMatrixFBase::Sqrt() { return mkmat::Sqrt(*this); }
TMatrixFBase &TMatrixFBase::UnitMatrix() { return mkmat::UnitMatrix(*this); }

TMatrixFBase &TMatrixFBase::NormByDiag(const TVectorF &v, const char *option) {
  return mkmat::NormByDiag(*this, v, option);
}

// ---- reductions ---------------------------------------------------------------

float TMatrixFBase::RowNorm() const { return mkmat::RowNorm(*this); }
float TMatrixFBase::ColNorm() const { return mkmat::ColNorm(*this); }
float TMatrixFBase::E2Norm() const { return mkmat::E2Norm(*this); }
int TMatrixFBase::NonZeros() const { return mkmat::NonZeros(*this); }
float TMatrixFBase::Sum() const { return mkmat::Sum(*this); }
float TMatrixFBase::Min() const { return mkmat::Min(*this); }
float TMatrixFBase::Max() const { return mkmat::Max(*this); }

TMatrixFBase &TMatrixFBase::Apply(const TElementActionF &action) { return mkmat::Apply(*this, action); }

TMatrixFBase &TMatrixFBase::Apply(const TElementPosActionF &action) {
  return mkmat::ApplyPositional(*this, action);
}

TMatrixFBase &TMatrixFBase::Randomize(float alpha, float beta, double &seed) {
  return mkmat::Randomize(*this, alpha, beta, seed);
}

// ---- comparisons with a scalar ----------------------------------------------

bool TMatrixFBase::operator==(float value) const {
  return mkmat::AllElements(*this, [value](float e) { return e == value; });
}
bool TMatrixFBase::operator!=(float value) const {
  if (fNelems == 0 && value == 0)
    return false;
  return mkmat::AllElements(*this, [value](float e) { return e != value; });
}
bool TMatrixFBase::operator<(float value) const {
  return mkmat::AllElements(*this, [value](float e) { return e < value; });
}
bool TMatrixFBase::operator<=(float value) const {
  return mkmat::AllElements(*this, [value](float e) { return e <= value; });
}
bool TMatrixFBase::operator>(float value) const {
  return mkmat::AllElements(*this, [value](float e) { return e > value; });
}
bool TMatrixFBase::operator>=(float value) const {
  return mkmat::AllElements(*this, [value](float e) { return e >= value; });
}

// ---- printing -----------------------------------------------------------------

// The name is shown as given, in blocks of 5 columns.
void TMatrixFBase::Print(const char *name) const { mkmat::Print(*this, "\n%dx%d matrix %s is as follows", name, 5); }

// ---- free functions ---------------------------------------------------------------

bool AreCompatible(const TMatrixFBase &m1, const TMatrixFBase &m2, int verbose) {
  return mkmat::Compatible(m1, m2, verbose, "matrix 1 not valid", "matrix 2 not valid");
}

bool AreCompatible(const TMatrixFBase &m1, const TMatrixDBase &m2, int verbose) {
  return mkmat::Compatible(m1, m2, verbose, "matrix 1 not valid", "matrix 2 not valid");
}

bool operator==(const TMatrixFBase &m1, const TMatrixFBase &m2) { return mkmat::BytewiseEqual(m1, m2); }

float E2Norm(const TMatrixFBase &m1, const TMatrixFBase &m2) { return mkmat::E2Norm(m1, m2); }

void Compare(const TMatrixFBase &m1, const TMatrixFBase &m2) {
  mkmat::Compare(m1, m2, AreCompatible(m1, m2), "Compare(const TMatrixFBase &,const TMatrixFBase &)");
}

bool VerifyMatrixValue(const TMatrixFBase &m, float value, int verbose, float max_dev) {
  return mkmat::VerifyMatrixValue(m, value, verbose, max_dev);
}

// Invalid or differently shaped operands give false without a report, also
// in verbose mode; two zero matrices pass through the walk.
bool VerifyMatrixIdentity(const TMatrixFBase &m1, const TMatrixFBase &m2, int verbose, float max_dev) {
  if (!m1.IsValid() || !m2.IsValid() || !mkmat::SameShape(m1, m2))
    return false;
  return mkmat::VerifyIdentityWalk(m1, m2, verbose, max_dev);
}
