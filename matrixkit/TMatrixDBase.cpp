/*
 * Implements the part of the double matrices that does not depend on how a concrete class stores
 * its elements. Members pass *this to shared functions in matrixkit::detail, some of them after a
 * validity check, while Trace and UpperDiagSum walk the array from the virtual GetMatrixArray
 * themselves. The static sorts work on plain caller arrays and share one Shell sort that touches
 * data only through callbacks. The random generator keeps no state here: the caller's seed is
 * advanced in place by each draw.
 */
#include "matrixkit/TMatrixDBase.h"

#include "matrixkit/TVectorD.h"
#include "matrixkit/detail/MatrixKernels.h"

#include <climits>

namespace detail = matrixkit::detail;

namespace {

// Shell sort with the fixed gap table; `less(p, q)` compares the key of the
// lifted entry (held by `lift`) with the key at q.
template <class Lift, class LessThanAt, class MoveUp, class Place>
void ShellSort(int n, Lift lift, LessThanAt liftedLess, MoveUp moveUp, Place place) {
  // INT_MAX is a sentinel: n / 2 can never reach it, so the search for the first gap stops inside
  // the table.
  static const int kGaps[] = {1, 5, 19, 41, 109, 209, 505, 929, 2161, 3905, 8929, 16001, INT_MAX};
  int top = 0;
  while (kGaps[top] <= n / 2)
    ++top;
  // Starts at the largest gap not above n / 2 and ends with gap 1, a plain insertion sort that
  // completes the order. For n = 10 the gaps are 5 and 1; for n below 2 top stays 0 and nothing
  // runs.
  for (int g = top - 1; g >= 0; --g) {
    int gap = kGaps[g];
    if (gap >= n)
      continue;
    for (int i = gap; i < n; ++i) {
      // The entry is held outside the arrays while larger ones move up by one gap, so each step is
      // one copy instead of a swap. place(p) must follow even when nothing moved, as it ends the
      // lift.
      lift(i);
      int p = i;
      // The bound is tested first so that the callback never sees a negative position. Equal keys
      // stop the walk because the comparison is strict, yet passes with larger gaps can still
      // reorder equal entries.
      while (p - gap >= 0 && liftedLess(p - gap)) {
        moveUp(p - gap, p);
        p -= gap;
      }
      place(p);
    }
  }
}

// The second key decides only on a tie: (1, 5) comes before (1, 7), and both before (2, 0).
bool KeyLess(int f1, int s1, int f2, int s2) { return f1 < f2 || (f1 == f2 && s1 < s2); }

} // namespace

// ---- array transfer

TMatrixDBase &TMatrixDBase::SetMatrixArray(const double *data, const char *option) {
  if (MK_ASSERT(IsValid()))
    detail::FillFrom(*this, data, option, fNelems);
  return *this;
}

// Unlike the double overload, which passes fNelems, this passes rows times columns when the layout
// counts as dense and 0 otherwise.
TMatrixDBase &TMatrixDBase::SetMatrixArray(const float *data, const char *option) {
  if (MK_ASSERT(IsValid()))
    detail::FillFrom(*this, data, option,
                     detail::HasDenseLayout(fNrows, fNcols, fNelems) ? fNrows * fNcols : 0);
  return *this;
}

void TMatrixDBase::GetMatrix2Array(double *data, const char *option) const {
  detail::GetMatrix2Array(*this, data, option);
}

// ---- row pieces

TMatrixDBase &TMatrixDBase::InsertRow(int rown, int coln, const double *v, int n) {
  return detail::InsertRow(*this, rown, coln, v, n);
}

void TMatrixDBase::ExtractRow(int rown, int coln, double *v, int n) const {
  detail::ExtractRow(*this, rown, coln, v, n);
}

// Only the bounds change and no element moves: after Shift(1, 1) the element formerly at (0, 0) is
// addressed as (1, 1).
TMatrixDBase &TMatrixDBase::Shift(int row_shift, int col_shift) {
  fRowLwb += row_shift;
  fColLwb += col_shift;
  return *this;
}

// ---- shape predicates

bool TMatrixDBase::IsSymmetric() const { return detail::IsSymmetric(*this); }

// Shares its helper with IsDiagonal; the flag true asks for the unit pattern. An invalid matrix
// yields false without being examined.
bool TMatrixDBase::IsUnitMatrix() const {
  return MK_ASSERT(IsValid()) && detail::NearDiagonalPattern(*this, true);
}

bool TMatrixDBase::IsDiagonal() const {
  return MK_ASSERT(IsValid()) && detail::NearDiagonalPattern(*this, false);
}

// Fallback for classes without a determinant: it reports the call and returns 0, which a caller
// cannot tell from the determinant of a singular matrix.
double TMatrixDBase::Determinant() const {
  AbstractMethod("Determinant()");
  return 0;
}

void TMatrixDBase::Determinant(double &d1, double &d2) const {
  AbstractMethod("Determinant()");
  d1 = 0;
  d2 = 0;
}

// ---- element-wise transformations

TMatrixDBase &TMatrixDBase::Trim() { return detail::Trim(*this); }
TMatrixDBase &TMatrixDBase::Zero() { return detail::Zero(*this); }
TMatrixDBase &TMatrixDBase::Abs() { return detail::Abs(*this); }
TMatrixDBase &TMatrixDBase::Sqr() { return detail::Sqr(*this); }
TMatrixDBase &TMatrixDBase::Sqrt() { return detail::Sqrt(*this); }
TMatrixDBase &TMatrixDBase::UnitMatrix() { return detail::UnitMatrix(*this); }

TMatrixDBase &TMatrixDBase::NormByDiag(const TVectorD &v, const char *option) {
  return detail::NormByDiag(*this, v, option);
}

// ---- reductions

double TMatrixDBase::RowNorm() const { return detail::RowNorm(*this); }
double TMatrixDBase::ColNorm() const { return detail::ColNorm(*this); }
double TMatrixDBase::E2Norm() const { return detail::E2Norm(*this); }
int TMatrixDBase::NonZeros() const { return detail::NonZeros(*this); }
double TMatrixDBase::Sum() const { return detail::Sum(*this); }
double TMatrixDBase::Min() const { return detail::Min(*this); }
double TMatrixDBase::Max() const { return detail::Max(*this); }

// Steps from one diagonal element to the next by a full row plus one: a 3x3 matrix reads positions
// 0, 4 and 8. The lower bounds must agree as well as the counts, otherwise the result is 0.
double TMatrixDBase::Trace() const {
  if (!MK_ASSERT(fNrows == fNcols && fRowLwb == fColLwb))
    return 0;
  const double *elem = GetMatrixArray();
  double sum = 0;
  for (int k = 0; k < fNelems; k += fNcols + 1)
    sum += elem[k];
  return sum;
}

// Works on rectangular shapes too. For 2x3 without the diagonal it adds positions 1, 2 and 5; rows
// below the last column add nothing because the inner loop starts past the end.
double TMatrixDBase::UpperDiagSum(bool with_diagonal) const {
  if (!MK_ASSERT(IsValid()) || !detail::HasDenseLayout(fNrows, fNcols, fNelems))
    return 0;
  const double *elem = GetMatrixArray();
  double sum = 0;
  for (int i = 0; i < fNrows; ++i)
    for (int j = with_diagonal ? i : i + 1; j < fNcols; ++j)
      sum += elem[i * fNcols + j];
  return sum;
}

TMatrixDBase &TMatrixDBase::Apply(const TElementActionD &action) { return detail::Apply(*this, action); }

TMatrixDBase &TMatrixDBase::Apply(const TElementPosActionD &action) {
  return detail::ApplyPositional(*this, action);
}

TMatrixDBase &TMatrixDBase::Randomize(double alpha, double beta, double &seed) {
  return detail::Randomize(*this, alpha, beta, seed);
}

// ---- comparisons with a scalar

bool TMatrixDBase::operator==(double value) const {
  return detail::AllStored(*this, [value](double e) { return e == value; });
}
// Not the negation of ==: the test is made element by element, so a matrix holding 0 and 1 is
// neither == 0 nor != 0. An empty matrix is answered up front as not differing from 0.
bool TMatrixDBase::operator!=(double value) const {
  if (fNelems == 0 && value == 0)
    return false;
  return detail::AllStored(*this, [value](double e) { return e != value; });
}
bool TMatrixDBase::operator<(double value) const {
  return detail::AllStored(*this, [value](double e) { return e < value; });
}
bool TMatrixDBase::operator<=(double value) const {
  return detail::AllStored(*this, [value](double e) { return e <= value; });
}
bool TMatrixDBase::operator>(double value) const {
  return detail::AllStored(*this, [value](double e) { return e > value; });
}
bool TMatrixDBase::operator>=(double value) const {
  return detail::AllStored(*this, [value](double e) { return e >= value; });
}

// ---- printing

void TMatrixDBase::Print(const char *name) const { Print(name, 5); }

void TMatrixDBase::Print(const char *name, int columns) const {
  detail::Print(*this, "\n%dx%d matrix \"%s\" is as follows", name, columns);
}

// ---- static sorts

void TMatrixDBase::DoubleLexSort(int n, int *first, int *second, double *data) {
  int f = 0, s = 0;
  double d = 0;
  ShellSort(
      n,
      [&](int i) {
        f = first[i];
        s = second[i];
        d = data[i];
      },
      [&](int q) { return KeyLess(f, s, first[q], second[q]); },
      [&](int from, int to) {
        first[to] = first[from];
        second[to] = second[from];
        data[to] = data[from];
      },
      [&](int p) {
        first[p] = f;
        second[p] = s;
        data[p] = d;
      });
}

// Sorts index by the keys it refers to. With a zero swap flag that key array stays put and is read
// through index; with a non-zero flag it is permuted along and read by position. For first = {3,
// 1, 2}, equal second keys and index = {0, 1, 2}, index becomes {1, 2, 0}; first stays as it is,
// or becomes {1, 2, 3} if swapFirst is set.
void TMatrixDBase::IndexedLexSort(int n, int *first, int swapFirst, int *second, int swapSecond, int *index) {
  int idx = 0, f = 0, s = 0;
  auto keyFirst = [&](int q) { return swapFirst ? first[q] : first[index[q]]; };
  auto keySecond = [&](int q) { return swapSecond ? second[q] : second[index[q]]; };
  ShellSort(
      n,
      [&](int i) {
        // Both keys are read now, because the first move overwrites index[i] and, with the flags
        // set, the key slots too.
        idx = index[i];
        f = keyFirst(i);
        s = keySecond(i);
      },
      [&](int q) { return KeyLess(f, s, keyFirst(q), keySecond(q)); },
      [&](int from, int to) {
        index[to] = index[from];
        if (swapFirst)
          first[to] = first[from];
        if (swapSecond)
          second[to] = second[from];
      },
      [&](int p) {
        index[p] = idx;
        if (swapFirst)
          first[p] = f;
        if (swapSecond)
          second[p] = s;
      });
}

// ---- free functions

bool AreCompatible(const TMatrixDBase &m1, const TMatrixDBase &m2, int verbose) {
  return detail::Compatible(m1, m2, verbose, "matrix 1 invalid", "matrix 2 invalid");
}

bool AreCompatible(const TMatrixDBase &m1, const TMatrixFBase &m2, int verbose) {
  return detail::Compatible(m1, m2, verbose, "matrix 1 not valid", "matrix 2 not valid");
}

bool operator==(const TMatrixDBase &m1, const TMatrixDBase &m2) { return detail::BytewiseEqual(m1, m2); }

double E2Norm(const TMatrixDBase &m1, const TMatrixDBase &m2) { return detail::E2Norm(m1, m2); }

void Compare(const TMatrixDBase &m1, const TMatrixDBase &m2) {
  detail::CompareMatrices(m1, m2, AreCompatible(m1, m2),
                          "Compare(const TMatrixDBase &,const TMatrixDBase &)");
}

bool VerifyMatrixValue(const TMatrixDBase &m, double value, int verbose, double max_dev) {
  return detail::VerifyMatrixValue(m, value, verbose, max_dev);
}

// Incompatible shapes fail before any element is compared, and two all-zero matrices are accepted
// without the walk.
bool VerifyMatrixIdentity(const TMatrixDBase &m1, const TMatrixDBase &m2, int verbose, double max_dev) {
  if (!AreCompatible(m1, m2, verbose))
    return false;
  if (m1 == 0 && m2 == 0)
    return true;
  return detail::VerifyIdentityWalk(m1, m2, verbose, max_dev);
}

// Seed 1 becomes 16807 and returns about 7.8e-6. The seed should be a whole number from 1 to
// 2147483646, which keeps results above 0 and below 1; a seed of 0 stays 0 forever.
double Drand(double &seed) {
  // 16807 * seed stays below 2^46, so the product and the remainder are exact.
  seed = std::fmod(16807.0 * seed, 2147483647.0);
  return seed * 4.656612875e-10;
}

// Rounding to float can turn a draw just below 1 into exactly 1.
float Frand(double &seed) { return static_cast<float>(Drand(seed)); }
