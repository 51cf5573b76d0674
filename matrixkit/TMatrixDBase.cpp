#include "matrixkit/TMatrixDBase.h"

#include "matrixkit/TMath.h"
#include "matrixkit/TVectorD.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The dense walks need the full row-major square of elements; a cleared
// matrix keeps its counts without elements and is walked as empty.
bool HasDenseLayout(int nrows, int ncols, int nelems) { return nelems > 0 && nelems == nrows * ncols; }

void PrintOut(const std::string &text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Shell sort with the fixed gap table; `less(p, q)` compares the key of the
// lifted entry (held by `lift`) with the key at q.
template <class Lift, class LessThanAt, class MoveUp, class Place>
void ShellSort(int n, Lift lift, LessThanAt liftedLess, MoveUp moveUp, Place place) {
  static const int kGaps[] = {1, 5, 19, 41, 109, 209, 505, 929, 2161, 3905, 8929, 16001, INT_MAX};
  int top = 0;
  while (kGaps[top] <= n / 2)
    ++top;
  for (int g = top - 1; g >= 0; --g) {
    int gap = kGaps[g];
    if (gap >= n)
      continue;
    for (int i = gap; i < n; ++i) {
      lift(i);
      int p = i;
      while (p - gap >= 0 && liftedLess(p - gap)) {
        moveUp(p - gap, p);
        p -= gap;
      }
      place(p);
    }
  }
}

bool KeyLess(int f1, int s1, int f2, int s2) { return f1 < f2 || (f1 == f2 && s1 < s2); }

// Visits the stored elements of a valid matrix in storage order.
template <class Op> TMatrixDBase &EachStored(TMatrixDBase &m, Op op) {
  if (!MK_ASSERT(m.IsValid()))
    return m;
  double *elem = m.GetMatrixArray();
  for (int i = 0; i < m.GetNoElements(); ++i)
    op(elem[i]);
  return m;
}

// Folds the stored elements of a valid matrix in storage order, from 0.
template <class T, class Op> T FoldStored(const TMatrixDBase &m, Op op) {
  if (!MK_ASSERT(m.IsValid()))
    return 0;
  const double *elem = m.GetMatrixArray();
  T acc = 0;
  for (int i = 0; i < m.GetNoElements(); ++i)
    acc = op(acc, elem[i]);
  return acc;
}

} // namespace

// ---- array transfer ---------------------------------------------------------

namespace {

// With "F" the data is read column by column; otherwise `count` values are
// taken in storage order.
template <class T> void FillFrom(TMatrixDBase &m, const T *data, const char *option, int count) {
  double *elem = m.GetMatrixArray();
  const int nrows = m.GetNrows(), ncols = m.GetNcols();
  if (MkOptionHas(option, 'F')) {
    for (int irow = 0; irow < nrows; ++irow)
      for (int icol = 0; icol < ncols; ++icol)
        elem[irow * ncols + icol] = data[icol * nrows + irow];
  } else {
    for (int i = 0; i < count; ++i)
      elem[i] = data[i];
  }
}

} // namespace

TMatrixDBase &TMatrixDBase::SetMatrixArray(const double *data, const char *option) {
  if (MK_ASSERT(IsValid()))
    FillFrom(*this, data, option, fNelems);
  return *this;
}

TMatrixDBase &TMatrixDBase::SetMatrixArray(const float *data, const char *option) {
  if (MK_ASSERT(IsValid()))
    FillFrom(*this, data, option, HasDenseLayout(fNrows, fNcols, fNelems) ? fNrows * fNcols : 0);
  return *this;
}

void TMatrixDBase::GetMatrix2Array(double *data, const char *option) const {
  if (!MK_ASSERT(IsValid()))
    return;
  const double *elem = GetMatrixArray();
  if (MkOptionHas(option, 'F')) {
    for (int irow = 0; irow < fNrows; ++irow)
      for (int icol = 0; icol < fNcols; ++icol)
        data[icol * fNrows + irow] = elem[irow * fNcols + icol];
  } else if (fNelems > 0) {
    std::memcpy(data, elem, fNelems * sizeof(double));
  }
}

// ---- row pieces -------------------------------------------------------------

namespace {

// Checks a row piece in the order the reports name them; gives the piece's
// length (n <= 0: the whole row) when it lies inside the matrix.
bool RowPieceFits(const TMatrixDBase &m, const char *method, int rown, int coln, int n, int &length) {
  const int arown = rown - m.GetRowLwb();
  const int acoln = coln - m.GetColLwb();
  length = (n > 0) ? n : m.GetNcols();
  if (arown >= m.GetNrows() || arown < 0) {
    m.Error(method, "row %d out of matrix range", rown);
    return false;
  }
  if (acoln >= m.GetNcols() || acoln < 0) {
    m.Error(method, "column %d out of matrix range", coln);
    return false;
  }
  if (acoln + length > m.GetNcols()) {
    m.Error(method, "row length %d out of range", length);
    return false;
  }
  return true;
}

} // namespace

TMatrixDBase &TMatrixDBase::InsertRow(int rown, int coln, const double *v, int n) {
  int length;
  if (!RowPieceFits(*this, "InsertRow", rown, coln, n, length)) {
    Invalidate();
    return *this;
  }
  std::memcpy(GetMatrixArray() + (rown - fRowLwb) * fNcols + (coln - fColLwb), v, length * sizeof(double));
  return *this;
}

void TMatrixDBase::ExtractRow(int rown, int coln, double *v, int n) const {
  int length;
  if (RowPieceFits(*this, "ExtractRow", rown, coln, n, length))
    std::memcpy(v, GetMatrixArray() + (rown - fRowLwb) * fNcols + (coln - fColLwb), length * sizeof(double));
}

TMatrixDBase &TMatrixDBase::Shift(int row_shift, int col_shift) {
  fRowLwb += row_shift;
  fColLwb += col_shift;
  return *this;
}

// ---- shape predicates -------------------------------------------------------

bool TMatrixDBase::IsSymmetric() const {
  if (!MK_ASSERT(IsValid()))
    return false;
  if (fNrows != fNcols || fRowLwb != fColLwb)
    return false;
  if (!HasDenseLayout(fNrows, fNcols, fNelems))
    return true;
  const double *elem = GetMatrixArray();
  for (int irow = 0; irow < fNrows; ++irow)
    for (int icol = 0; icol < irow; ++icol)
      if (!(elem[irow * fNcols + icol] == elem[icol * fNcols + irow]))
        return false;
  return true;
}

namespace {

// Every element off the diagonal, and with `unit` every element on it less 1,
// has a magnitude not above tol^2. Only a square matrix with equal lower
// bounds can pass.
bool NearDiagonalPattern(const TMatrixDBase &m, bool unit) {
  if (m.GetNrows() != m.GetNcols() || m.GetRowLwb() != m.GetColLwb())
    return false;
  if (!HasDenseLayout(m.GetNrows(), m.GetNcols(), m.GetNoElements()))
    return true;
  const double tol2 = m.GetTol() * m.GetTol();
  const double *elem = m.GetMatrixArray();
  const int n = m.GetNcols();
  for (int irow = 0; irow < n; ++irow)
    for (int icol = 0; icol < n; ++icol) {
      const double e = elem[irow * n + icol];
      if (irow == icol && !unit)
        continue;
      const double dev = (irow == icol) ? std::fabs(e - 1.0) : std::fabs(e);
      if (!(dev <= tol2))
        return false;
    }
  return true;
}

} // namespace

bool TMatrixDBase::IsUnitMatrix() const { return MK_ASSERT(IsValid()) && NearDiagonalPattern(*this, true); }

bool TMatrixDBase::IsDiagonal() const { return MK_ASSERT(IsValid()) && NearDiagonalPattern(*this, false); }

double TMatrixDBase::Determinant() const {
  AbstractMethod("Determinant()");
  return 0;
}

void TMatrixDBase::Determinant(double &d1, double &d2) const {
  AbstractMethod("Determinant()");
  d1 = 0;
  d2 = 0;
}

// ---- element-wise transformations ---------------------------------------------

TMatrixDBase &TMatrixDBase::Trim() {
  if (!MK_ASSERT(IsValid()) || !HasDenseLayout(fNrows, fNcols, fNelems))
    return *this;
  const double tol2 = fTol * fTol;
  double *elem = GetMatrixArray();
  for (int i = 0; i < fNrows * fNcols; ++i)
    if (std::fabs(elem[i]) < tol2)
      elem[i] = 0.0;
  return *this;
}

TMatrixDBase &TMatrixDBase::Zero() {
  if (!MK_ASSERT(IsValid()))
    return *this;
  if (fNelems > 0)
    std::memset(GetMatrixArray(), 0, fNelems * sizeof(double));
  return *this;
}

TMatrixDBase &TMatrixDBase::Abs() {
  return EachStored(*this, [](double &e) { e = std::fabs(e); });
}

TMatrixDBase &TMatrixDBase::Sqr() {
  return EachStored(*this, [](double &e) { e = e * e; });
}

TMatrixDBase &TMatrixDBase::Sqrt() {
  return EachStored(*this, [](double &e) { e = std::sqrt(e); });
}

TMatrixDBase &TMatrixDBase::UnitMatrix() {
  if (!MK_ASSERT(IsValid()))
    return *this;
  double *elem = GetMatrixArray();
  if (fNelems > 0)
    std::memset(elem, 0, fNelems * sizeof(double));
  if (!HasDenseLayout(fNrows, fNcols, fNelems))
    return *this;
  for (int i = fRowLwb; i <= GetRowUpb(); ++i)
    for (int j = fColLwb; j <= GetColUpb(); ++j)
      if (i == j)
        elem[(i - fRowLwb) * fNcols + (j - fColLwb)] = 1.0;
  return *this;
}

TMatrixDBase &TMatrixDBase::NormByDiag(const TVectorD &v, const char *option) {
  if (!MK_ASSERT(IsValid()) || !MK_ASSERT(v.IsValid()))
    return *this;
  const int nMax = std::max(fNrows, fNcols);
  if (v.GetNoElements() < nMax) {
    Error("NormByDiag", "vector shorter than matrix diagonal");
    Invalidate();
    return *this;
  }
  if (!HasDenseLayout(fNrows, fNcols, fNelems))
    return *this;
  const bool divide = MkOptionHas(option, 'D');
  const double *pv = v.GetMatrixArray();
  double *elem = GetMatrixArray();
  for (int irow = 0; irow < fNrows; ++irow)
    for (int icol = 0; icol < fNcols; ++icol) {
      const double val = std::sqrt(std::fabs(pv[irow] * pv[icol]));
      if (divide) {
        if (!MK_ASSERT(val != 0.0))
          return *this;
        elem[irow * fNcols + icol] /= val;
      } else {
        elem[irow * fNcols + icol] *= val;
      }
    }
  return *this;
}

// ---- reductions ---------------------------------------------------------------

double TMatrixDBase::RowNorm() const {
  if (!MK_ASSERT(IsValid()) || !HasDenseLayout(fNrows, fNcols, fNelems))
    return 0;
  const double *ep = GetMatrixArray();
  const double *const fp = ep + fNelems;
  double norm = 0;
  while (fp > ep) {
    double sum = 0;
    for (int j = 0; j < fNcols; ++j)
      sum += std::fabs(*ep++);
    norm = std::max(norm, sum);
  }
  if (!MK_ASSERT(ep == fp))
    return 0;
  return norm;
}

double TMatrixDBase::ColNorm() const {
  if (!MK_ASSERT(IsValid()) || !HasDenseLayout(fNrows, fNcols, fNelems))
    return 0;
  const double *elem = GetMatrixArray();
  double norm = 0;
  int visited = 0;
  for (int j = 0; j < fNcols; ++j) {
    double sum = 0;
    for (int i = 0; i < fNrows; ++i, ++visited)
      sum += std::fabs(elem[i * fNcols + j]);
    norm = std::max(norm, sum);
  }
  if (!MK_ASSERT(visited == fNelems))
    return 0;
  return norm;
}

double TMatrixDBase::E2Norm() const {
  return FoldStored<double>(*this, [](double s, double e) { return s + e * e; });
}

int TMatrixDBase::NonZeros() const {
  return FoldStored<int>(*this, [](int n, double e) { return e != 0.0 ? n + 1 : n; });
}

double TMatrixDBase::Sum() const {
  return FoldStored<double>(*this, [](double s, double e) { return s + e; });
}

double TMatrixDBase::Min() const {
  if (!MK_ASSERT(IsValid()) || fNelems <= 0)
    return 0;
  const double *elem = GetMatrixArray();
  return elem[TMath::LocMin(fNelems, elem)];
}

double TMatrixDBase::Max() const {
  if (!MK_ASSERT(IsValid()) || fNelems <= 0)
    return 0;
  const double *elem = GetMatrixArray();
  return elem[TMath::LocMax(fNelems, elem)];
}

double TMatrixDBase::Trace() const {
  if (!MK_ASSERT(fNrows == fNcols && fRowLwb == fColLwb))
    return 0;
  const double *elem = GetMatrixArray();
  double sum = 0;
  for (int k = 0; k < fNelems; k += fNcols + 1)
    sum += elem[k];
  return sum;
}

double TMatrixDBase::UpperDiagSum(bool with_diagonal) const {
  if (!MK_ASSERT(IsValid()) || !HasDenseLayout(fNrows, fNcols, fNelems))
    return 0;
  const double *elem = GetMatrixArray();
  double sum = 0;
  for (int i = 0; i < fNrows; ++i)
    for (int j = with_diagonal ? i : i + 1; j < fNcols; ++j)
      sum += elem[i * fNcols + j];
  return sum;
}

TMatrixDBase &TMatrixDBase::Apply(const TElementActionD &action) {
  return EachStored(*this, [&action](double &e) { action.Operate(e); });
}

TMatrixDBase &TMatrixDBase::Apply(const TElementPosActionD &action) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  int visited = 0;
  if (HasDenseLayout(fNrows, fNcols, fNelems)) {
    double *ep = GetMatrixArray();
    for (action.fCurRow = fRowLwb; action.fCurRow < fRowLwb + fNrows; ++action.fCurRow)
      for (action.fCurCol = fColLwb; action.fCurCol < fColLwb + fNcols; ++action.fCurCol, ++visited)
        action.Operate(ep[visited]);
  }
  MK_ASSERT(visited == fNelems);
  return *this;
}

TMatrixDBase &TMatrixDBase::Randomize(double alpha, double beta, double &seed) {
  if (!MK_ASSERT(IsValid()))
    return *this;
  const double scale = beta - alpha;
  double *elem = GetMatrixArray();
  if (scale == 0) {
    // An empty range gives its one value; the seed still advances per element.
    for (int i = 0; i < fNelems; ++i) {
      Drand(seed);
      elem[i] = alpha;
    }
    return *this;
  }
  const double shift = alpha / scale;
  for (int i = 0; i < fNelems; ++i)
    elem[i] = scale * (Drand(seed) + shift);
  return *this;
}

// ---- comparisons with a scalar ----------------------------------------------

#define MK_ALL_ELEMENTS(test)                                                                               \
  if (!MK_ASSERT(IsValid()))                                                                                 \
    return false;                                                                                            \
  const double *elem = GetMatrixArray();                                                                     \
  for (int i = 0; i < fNelems; ++i)                                                                          \
    if (!(test))                                                                                             \
      return false;                                                                                          \
  return true

bool TMatrixDBase::operator==(double value) const { MK_ALL_ELEMENTS(elem[i] == value); }
bool TMatrixDBase::operator!=(double value) const {
  if (fNelems == 0 && value == 0)
    return false;
  MK_ALL_ELEMENTS(elem[i] != value);
}
bool TMatrixDBase::operator<(double value) const { MK_ALL_ELEMENTS(elem[i] < value); }
bool TMatrixDBase::operator<=(double value) const { MK_ALL_ELEMENTS(elem[i] <= value); }
bool TMatrixDBase::operator>(double value) const { MK_ALL_ELEMENTS(elem[i] > value); }
bool TMatrixDBase::operator>=(double value) const { MK_ALL_ELEMENTS(elem[i] >= value); }

#undef MK_ALL_ELEMENTS

// ---- printing -----------------------------------------------------------------

void TMatrixDBase::Print(const char *name) const { Print(name, 5); }

void TMatrixDBase::Print(const char *name, int columns) const {
  if (!IsValid()) {
    Error("Print", "Matrix is invalid");
    return;
  }
  // A block must hold at least one column, or the walk would never advance.
  const int width = std::max(columns, 1);
  std::string text = plat::Format("\n%dx%d matrix \"%s\" is as follows", fNrows, fNcols, name ? name : "");
  const std::string rule(66, '-');
  const int colUpb = GetColUpb();
  for (int first = fColLwb; first <= colUpb; first += width) {
    const int last = std::min(first + width - 1, colUpb);
    text += "\n\n     |";
    for (int j = first; j <= last; ++j)
      text += plat::Format("   %6d  |", j);
    text += plat::Format("\n%s\n", rule.c_str());
    for (int i = fRowLwb; i <= GetRowUpb(); ++i) {
      text += plat::Format("%4d |", i);
      for (int j = first; j <= last; ++j)
        text += plat::Format("%11.4g ", (*this)(i, j));
      text += "\n";
    }
    if (last == colUpb)
      break; // keeps the index from overflowing at the top of the int range
  }
  text += "\n";
  ShowMessage(text);
}

// ---- static sorts ---------------------------------------------------------------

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

void TMatrixDBase::IndexedLexSort(int n, int *first, int swapFirst, int *second, int swapSecond, int *index) {
  int idx = 0, f = 0, s = 0;
  auto keyFirst = [&](int q) { return swapFirst ? first[q] : first[index[q]]; };
  auto keySecond = [&](int q) { return swapSecond ? second[q] : second[index[q]]; };
  ShellSort(
      n,
      [&](int i) {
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

// ---- free functions ---------------------------------------------------------------

namespace {
bool SameShape(const TMatrixDBase &m1, const TMatrixDBase &m2) {
  return m1.GetNrows() == m2.GetNrows() && m1.GetNcols() == m2.GetNcols() &&
         m1.GetRowLwb() == m2.GetRowLwb() && m1.GetColLwb() == m2.GetColLwb();
}
} // namespace

bool AreCompatible(const TMatrixDBase &m1, const TMatrixDBase &m2, int verbose) {
  if (!m1.IsValid()) {
    if (verbose)
      TError::Error("AreCompatible", "matrix 1 invalid");
    return false;
  }
  if (!m2.IsValid()) {
    if (verbose)
      TError::Error("AreCompatible", "matrix 2 invalid");
    return false;
  }
  if (!SameShape(m1, m2)) {
    if (verbose)
      TError::Error("AreCompatible", "matrices 1 and 2 not compatible");
    return false;
  }
  return true;
}

bool operator==(const TMatrixDBase &m1, const TMatrixDBase &m2) {
  if (!AreCompatible(m1, m2))
    return false;
  if (m1.GetNoElements() != m2.GetNoElements())
    return false;
  if (m1.GetNoElements() == 0)
    return true;
  return std::memcmp(m1.GetMatrixArray(), m2.GetMatrixArray(), m1.GetNoElements() * sizeof(double)) == 0;
}

double E2Norm(const TMatrixDBase &m1, const TMatrixDBase &m2) {
  if (!AreCompatible(m1, m2) || m1.GetNoElements() != m2.GetNoElements()) {
    TError::Error("E2Norm", "matrices not compatible");
    return -1.0;
  }
  const double *p1 = m1.GetMatrixArray();
  const double *p2 = m2.GetMatrixArray();
  double sum = 0;
  for (int i = 0; i < m1.GetNoElements(); ++i) {
    const double d = p1[i] - p2[i];
    sum += d * d;
  }
  return sum;
}

void Compare(const TMatrixDBase &m1, const TMatrixDBase &m2) {
  if (!AreCompatible(m1, m2)) {
    TError::Error("Compare(const TMatrixDBase &,const TMatrixDBase &)", "matrices are incompatible");
    return;
  }
  std::string out = "\n\nComparison of two TMatrices:\n";
  double norm1 = 0, norm2 = 0, ndiff = 0;
  int imax = 0, jmax = 0;
  double difmax = -1;
  for (int i = m1.GetRowLwb(); i <= m1.GetRowUpb(); ++i)
    for (int j = m1.GetColLwb(); j <= m1.GetColUpb(); ++j) {
      const double mv1 = m1(i, j);
      const double mv2 = m2(i, j);
      const double diff = std::fabs(mv1 - mv2);
      if (diff > difmax) {
        difmax = diff;
        imax = i;
        jmax = j;
      }
      norm1 += std::fabs(mv1);
      norm2 += std::fabs(mv2);
      ndiff += diff;
    }
  const bool any = m1.GetNrows() > 0 && m1.GetNcols() > 0;
  const double e1 = any ? m1(imax, jmax) : 0.0;
  const double e2 = any ? m2(imax, jmax) : 0.0;
  out += plat::Format("\nMaximal discrepancy    \t\t%g", difmax);
  out += plat::Format("\n   occured at the point\t\t(%d,%d)", imax, jmax);
  out += plat::Format("\n Matrix 1 element is    \t\t%g", e1);
  out += plat::Format("\n Matrix 2 element is    \t\t%g", e2);
  out += plat::Format("\n Absolute error v2[i]-v1[i]\t\t%g", e2 - e1);
  out += plat::Format("\n Relative error\t\t\t\t%g\n", (e2 - e1) / std::max(std::fabs(e1 + e2) / 2, 1e-7));
  out += plat::Format("\n||Matrix 1||   \t\t\t%g", norm1);
  out += plat::Format("\n||Matrix 2||   \t\t\t%g", norm2);
  out += plat::Format("\n||Matrix1-Matrix2||\t\t\t\t%g", ndiff);
  out += plat::Format("\n||Matrix1-Matrix2||/sqrt(||Matrix1|| ||Matrix2||)\t%g\n\n",
                      ndiff / std::max(std::sqrt(norm1 * norm2), 1e-7));
  PrintOut(out);
}

namespace {

// Largest deviation over all elements, by row and column index; the first of
// equal maxima wins.
template <class Deviation>
double LargestDeviation(const TMatrixDBase &m, Deviation dev, int &imax, int &jmax) {
  double maxDev = 0;
  imax = 0;
  jmax = 0;
  for (int i = m.GetRowLwb(); i <= m.GetRowUpb(); ++i)
    for (int j = m.GetColLwb(); j <= m.GetColUpb(); ++j) {
      const double d = dev(i, j);
      if (d > maxDev) {
        maxDev = d;
        imax = i;
        jmax = j;
      }
    }
  return maxDev;
}

} // namespace

bool VerifyMatrixValue(const TMatrixDBase &m, double value, int verbose, double max_dev) {
  if (!MK_ASSERT(m.IsValid()))
    return false;
  int imax, jmax;
  const double maxDev = LargestDeviation(m, [&](int i, int j) { return std::fabs(m(i, j) - value); }, imax, jmax);
  if (maxDev == 0)
    return true;
  if (verbose) {
    PrintOut(plat::Format("Largest dev for (%d,%d); dev = |%g - %g| = %g\n", imax, jmax, m(imax, jmax), value,
                          maxDev));
    if (maxDev > max_dev)
      TError::Error("VerifyElementValue", "Deviation > %g\n", max_dev);
  }
  return !(maxDev > max_dev);
}

bool VerifyMatrixIdentity(const TMatrixDBase &m1, const TMatrixDBase &m2, int verbose, double max_dev) {
  if (!AreCompatible(m1, m2, verbose))
    return false;
  if (m1 == 0 && m2 == 0)
    return true;
  int imax, jmax;
  const double maxDev =
      LargestDeviation(m1, [&](int i, int j) { return std::fabs(m1(i, j) - m2(i, j)); }, imax, jmax);
  if (maxDev == 0)
    return true;
  if (verbose) {
    PrintOut(plat::Format("Largest dev for (%d,%d); dev = |%g - %g| = %g\n", imax, jmax, m1(imax, jmax),
                          m2(imax, jmax), maxDev));
    if (maxDev > max_dev)
      TError::Error("VerifyMatrixValue", "Deviation > %g\n", max_dev);
  }
  return !(maxDev > max_dev);
}

double Drand(double &seed) {
  // 16807 * seed stays below 2^46, so the product and the remainder are exact.
  seed = std::fmod(16807.0 * seed, 2147483647.0);
  return seed * 4.656612875e-10;
}

float Frand(double &seed) { return static_cast<float>(Drand(seed)); }
