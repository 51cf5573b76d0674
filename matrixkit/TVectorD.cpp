/*
 * Supplies the bodies of the double vector, most of them a single call into shared kernels.
 * Constructors first reach the empty state, then let VectorOps fill in bounds, storage and
 * tolerance; VectorOps is the one helper with access to the protected fields. Element-wise work
 * goes to free kernels in detail, which receive the vector plus a small lambda holding the
 * per-element step. The binary operators that return a new vector copy one operand and apply the
 * matching compound operator to the copy, so a change to a compound operator changes them too.
 */
#include "matrixkit/TVectorD.h"

#include "matrixkit/TMath.h"
#include "matrixkit/detail/MatrixKernels.h"
#include "matrixkit/detail/VectorKernels.h"

#include <algorithm>
#include <cmath>

namespace detail = matrixkit::detail;

// The algorithms are shared with the float vector (detail/VectorKernels.h); this unit
// gives them the double vector's texts.

using detail::VectorOps;

// ---- construction

TVectorD::TVectorD(int n, double tol, bool fixTol) : TVectorD() {
  // The lower bound is fixed at 0, so n = 4 gives indices 0 to 3. The nullptr stands in the slot
  // where the array constructors pass their source elements.
  VectorOps::Init(*this, n, 0, nullptr, tol, fixTol);
}

// Both bounds are inclusive, hence the + 1: lwb = 2 and upb = 5 request 4 elements, the first at
// index 2. With upb = lwb - 1 the count is 0. The last argument sets init to 1, where Allocate's
// own default is 0.
TVectorD::TVectorD(int lwb, int upb) : TVectorD() { Allocate(upb - lwb + 1, lwb, 1); }

TVectorD::TVectorD(int n, const double *elements, double tol, bool fixTol) : TVectorD() {
  VectorOps::Init(*this, n, 0, elements, tol, fixTol);
}

TVectorD::TVectorD(int lwb, int upb, const double *elements) : TVectorD() {
  // This form has no tolerance parameters, so the library default is used and fixTol stays false.
  VectorOps::Init(*this, upb - lwb + 1, lwb, elements, TMatrixDBase::kDefaultTol, false);
}

TVectorD::TVectorD(int lwb, int upb, double first, ...) : TVectorD() {
  va_list args;
  // va_start needs the last named parameter, so the list in args begins with the second value. For
  // lwb = 1 and upb = 3, first holds one number and args holds two more plus the closing "END".
  // Values after first get no conversion to double: 2.0 arrives as a double, but a plain 2 arrives
  // as an int.
  va_start(args, first);
  VectorOps::InitFromList(*this, lwb, upb, first, args, "TVectorD(int, int, ...)");
  // Must run in the same function as va_start. Once args has been handed to a function that reads
  // from it, va_end is the only thing that may still be done with it here.
  va_end(args);
}

// Does not delegate to the default constructor, because the base part has to be copied from
// another and a delegating constructor can have no other initializers. The fields start out empty
// instead of being copied: fElements of another may point into its own fDataStack, and that
// address must not end up in this object.
TVectorD::TVectorD(const TVectorD &another)
    : TLAObject(another), fNrows(0), fRowLwb(0), fElements(nullptr), fIsOwner(true), fTol(0) {
  VectorOps::InitCopy(*this, another);
}

// A row runs across the columns, so the vector takes its length and lower bound from the column
// range. A matrix with 3 rows and columns 2 to 5 yields 4 elements indexed 2 to 5.
TVectorD::TVectorD(const TMatrixDRow_const &mr) : TVectorD() {
  const TMatrixDBase *mt = mr.GetMatrix();
  // The sizes are evaluated before the call, so a null matrix has to be handled here; it turns
  // into length 0 and lower bound 0, and InitFromView still receives the null pointer.
  VectorOps::InitFromView(*this, mr, mt, mt ? mt->GetNcols() : 0, mt ? mt->GetColLwb() : 0);
}

// The mirror of the row case: a column runs down the rows, so the row count and row lower bound
// apply.
TVectorD::TVectorD(const TMatrixDColumn_const &mc) : TVectorD() {
  const TMatrixDBase *mt = mc.GetMatrix();
  VectorOps::InitFromView(*this, mc, mt, mt ? mt->GetNrows() : 0, mt ? mt->GetRowLwb() : 0);
}

TVectorD::TVectorD(const TMatrixDDiag_const &md) : TVectorD() {
  const TMatrixDBase *mt = md.GetMatrix();
  // The diagonal ends at the shorter side, so a 3 by 5 matrix gives 3 elements. Its indices start
  // at 0 whatever the matrix bounds are.
  VectorOps::InitFromView(*this, md, mt, mt ? std::min(mt->GetNrows(), mt->GetNcols()) : 0, 0);
}

// ---- storage

void TVectorD::Allocate(int nrows, int row_lwb, int init) {
  VectorOps::Allocate(*this, nrows, row_lwb, init, TMatrixDBase::kDefaultTol);
}

double *TVectorD::New_m(int size) { return VectorOps::New_m(*this, size); }

// m is taken by reference, so the caller's own pointer is what the kernel works on. No vector is
// passed, hence the explicit TVectorD template argument.
void TVectorD::Delete_m(int size, double *&m) { VectorOps::Delete_m<TVectorD>(size, m); }

// kSizeMax is passed along because the float and double vectors share this kernel and each has its
// own inline capacity.
int TVectorD::Memcpy_m(double *newp, const double *oldp, int copySize, int newSize, int oldSize) {
  return detail::MoveElements(newp, oldp, copySize, newSize, oldSize, kSizeMax);
}

void TVectorD::Clear(const char *) { VectorOps::Clear(*this); }

void TVectorD::SetElements(const double *elements) { VectorOps::SetElements(*this, elements); }

TVectorD &TVectorD::Use(int lwb, int upb, double *data) { return VectorOps::Use(*this, lwb, upb, data); }

// Takes a non-const vector because its writable element pointer is passed on, together with its
// bounds. If v is invalid, this vector is returned unchanged.
TVectorD &TVectorD::Use(TVectorD &v) {
  if (!MK_ASSERT(v.IsValid()))
    return *this;
  return Use(v.GetLwb(), v.GetUpb(), v.GetMatrixArray());
}

TVectorD &TVectorD::ResizeTo(int lwb, int upb) { return VectorOps::ResizeTo(*this, lwb, upb); }

// ---- assignment

TVectorD &TVectorD::operator=(const TVectorD &source) {
  return VectorOps::Assign(*this, source, "operator=(const TVectorD &)");
}

TVectorD &TVectorD::operator=(const TMatrixDRow_const &mr) {
  // The row fits only if its column range equals this vector's index range, in both start and
  // length. Columns 1 to 4 do not match a vector indexed 0 to 3, even though both have 4 elements.
  return VectorOps::AssignView(
      *this, mr, [this](const TMatrixDBase &m) { return m.GetColLwb() == fRowLwb && m.GetNcols() == fNrows; },
      "operator=(const TMatrixDRow_const &)", "vector and row not compatible");
}

TVectorD &TVectorD::operator=(const TMatrixDColumn_const &mc) {
  return VectorOps::AssignView(
      *this, mc, [this](const TMatrixDBase &m) { return m.GetRowLwb() == fRowLwb && m.GetNrows() == fNrows; },
      "operator=(const TMatrixDColumn_const &)", "vector and column not compatible");
}

TVectorD &TVectorD::operator=(const TMatrixDDiag_const &md) {
  // Only the length is compared here, not the lower bound: a vector indexed 3 to 6 accepts a
  // diagonal of 4 elements. The matrix argument is ignored since the view itself knows its length.
  return VectorOps::AssignView(
      *this, md, [this, &md](const TMatrixDBase &) { return md.GetNdiags() == fNrows; },
      "operator=(const TMatrixDDiag_const &)", "vector and matrix-diagonal not compatible");
}

// ---- sub-vectors

TVectorD &TVectorD::GetSub(int row_lwb, int row_upb, TVectorD &target, const char *option) const {
  return VectorOps::GetSub(*this, row_lwb, row_upb, target, option);
}

// Starts with an empty vector and lets the overload above fill it, so both forms share one path
// for bounds and options.
TVectorD TVectorD::GetSub(int row_lwb, int row_upb, const char *option) const {
  TVectorD tmp;
  GetSub(row_lwb, row_upb, tmp, option);
  return tmp;
}

TVectorD &TVectorD::SetSub(int row_lwb, const TVectorD &source) {
  return VectorOps::SetSub(*this, row_lwb, source);
}

// ---- printing

void TVectorD::Print(const char *name) const { VectorOps::Print(*this, name); }

// ---- arithmetic

TVectorD &TVectorD::operator=(double val) {
  // The comma operator does the write first and then yields true, which is the lambda's result.
  // The lambdas below that change elements in place follow the same pattern.
  return detail::EachElement(*this, [val](double &e) { return e = val, true; });
}
TVectorD &TVectorD::operator+=(double val) {
  return detail::EachElement(*this, [val](double &e) { return e += val, true; });
}
TVectorD &TVectorD::operator-=(double val) {
  return detail::EachElement(*this, [val](double &e) { return e -= val, true; });
}
TVectorD &TVectorD::operator*=(double val) {
  return detail::EachElement(*this, [val](double &e) { return e *= val, true; });
}

TVectorD &TVectorD::operator+=(const TVectorD &source) {
  return detail::CombineWith(*this, source, "operator+=(const TVectorD &)",
                             [](double &t, double s) { t += s; });
}

TVectorD &TVectorD::operator-=(const TVectorD &source) {
  return detail::CombineWith(*this, source, "operator-=(const TVectorD &)",
                             [](double &t, double s) { t -= s; });
}

TVectorD &TVectorD::operator*=(const TMatrixD &a) {
  return VectorOps::MultMatrix(*this, a, "operator*=(const TMatrixD &)");
}

// The literal is a double, so this picks the scalar assignment, which keeps the bounds and
// overwrites the elements.
TVectorD &TVectorD::Zero() { return *this = 0.0; }
TVectorD &TVectorD::Abs() {
  // Negative zero is not less than 0, so it keeps its sign, and a NaN passes through unchanged.
  return detail::EachElement(*this, [](double &e) { return e = (e < 0 ? -e : e), true; });
}
TVectorD &TVectorD::Sqr() {
  return detail::EachElement(*this, [](double &e) { return e = e * e, true; });
}
TVectorD &TVectorD::Sqrt() { return detail::SqrtElements(*this); }
TVectorD &TVectorD::Invert() { return detail::Invert(*this); }
TVectorD &TVectorD::Floor() {
  return detail::EachElement(*this, [](double &e) { return e = std::floor(e), true; });
}
TVectorD &TVectorD::Ceil() {
  return detail::EachElement(*this, [](double &e) { return e = std::ceil(e), true; });
}

TVectorD &TVectorD::SelectNonZeros(const TVectorD &select) {
  return detail::SelectNonZeros(*this, select, "SelectNonZeros(const TVectorD &");
}

double TVectorD::Norm1() const {
  // The lambda is one fold step: s is the running result, e the next element. From s = 0, the
  // elements 3 and -4 give 3 and then 7.
  return detail::FoldStored<double>(*this, [](double s, double e) { return s + std::fabs(e); });
}
double TVectorD::Norm2Sqr() const {
  // No square root is taken, so 3 and -4 give 25, not 5. Squaring can overflow although the
  // element itself is finite: 1e200 already gives infinity.
  return detail::FoldStored<double>(*this, [](double s, double e) { return s + e * e; });
}
double TVectorD::NormInf() const {
  // std::max keeps its first argument when the comparison is false, so a NaN element leaves the
  // running maximum as it was.
  return detail::FoldStored<double>(*this, [](double s, double e) { return std::max(s, std::fabs(e)); });
}
void TVectorD::Normalize() { detail::Normalize(*this); }
int TVectorD::NonZeros() const {
  // Folds into an int while reading doubles. The comparison is exact: 1e-300 counts, negative zero
  // does not, and a NaN does.
  return detail::FoldStored<int>(*this, [](int n, double e) { return e != 0.0 ? n + 1 : n; });
}
double TVectorD::Sum() const {
  return detail::FoldStored<double>(*this, [](double s, double e) { return s + e; });
}
// The flag chooses the end of the range: false for the smallest, true for the largest.
double TVectorD::Min() const { return detail::Extreme(*this, false); }
double TVectorD::Max() const { return detail::Extreme(*this, true); }
// The position is returned as a double, with -1 for an invalid vector. LocMin gets only the count
// and the pointer, so fRowLwb plays no part in the result.
double TVectorD::MinIndex() const {
  if (!MK_ASSERT(IsValid()))
    return -1;
  return static_cast<double>(TMath::LocMin(fNrows, fElements));
}

bool TVectorD::IsZero() const { return VectorOps::IsZero(*this); }

void TVectorD::Trim() { VectorOps::Trim(*this); }

bool TVectorD::operator==(double val) const {
  return detail::AllElements(*this, [val](double e) { return e == val; });
}
bool TVectorD::operator!=(double val) const {
  // Passes its own element test instead of negating operator==, so the two are not opposites. With
  // elements 1 and 2 and val = 1, each test holds for one element and fails for the other.
  return detail::AllElements(*this, [val](double e) { return e != val; });
}
bool TVectorD::operator<(double val) const {
  return detail::AllElements(*this, [val](double e) { return e < val; });
}
bool TVectorD::operator<=(double val) const {
  return detail::AllElements(*this, [val](double e) { return e <= val; });
}
bool TVectorD::operator>(double val) const {
  return detail::AllElements(*this, [val](double e) { return e > val; });
}
bool TVectorD::operator>=(double val) const {
  return detail::AllElements(*this, [val](double e) { return e >= val; });
}

bool TVectorD::MatchesNonZeroPattern(const TVectorD &select) {
  // An element passes if it is selected or zero. A 2.0 at an unselected place fails, while a 0 at
  // a selected place is accepted.
  return detail::TestSelected(*this, select, "MatchesNonZeroPattern(const TVectorD&)",
                              [](double e, bool selected) { return selected || e == 0; });
}

bool TVectorD::SomePositive(const TVectorD &select) {
  // Unselected elements pass whatever their value; selected ones must be strictly positive, so a
  // selected 0 fails.
  return detail::TestSelected(*this, select, "SomePositive(const TVectorD&)",
                              [](double e, bool selected) { return !selected || e > 0; });
}

void TVectorD::AddSomeConstant(double val, const TVectorD &select) {
  detail::AddSomeConstant(*this, val, select, "AddSomeConstant(double,const TVectorD &)(const TVectorD&)");
}

TVectorD &TVectorD::Apply(const TElementActionD &action) {
  // The action is captured by reference and receives the element itself, so it can change the
  // value in place.
  return detail::EachElement(*this, [&action](double &e) { return action.Operate(e), true; });
}

TVectorD &TVectorD::Apply(const TElementPosActionD &action) { return detail::ApplyPos(*this, action); }

void TVectorD::Randomize(double alpha, double beta, double &seed) {
  // seed is passed on by reference, and Drand is the generator for this precision.
  VectorOps::Randomize(*this, alpha, beta, seed, Drand);
}

void TVectorD::FastPreMult(const TMatrixD &a) { VectorOps::FastPreMult(*this, a); }

// ---- free functions

bool AreCompatible(const TVectorD &first, const TVectorD &second, int verbose) {
  return detail::AreCompatible(first, second, verbose);
}

bool operator==(const TVectorD &first, const TVectorD &second) { return detail::Equal(first, second); }

double operator*(const TVectorD &first, const TVectorD &second) {
  return detail::Dot(first, second, "operator*(const TVectorD &,const TVectorD &)");
}

// first is copied, so neither operand changes, and the bounds and tolerance come from the copy's
// path, not from second.
TVectorD operator+(const TVectorD &first, const TVectorD &second) {
  TVectorD result(first);
  result += second;
  return result;
}

TVectorD operator-(const TVectorD &first, const TVectorD &second) {
  TVectorD result(first);
  result -= second;
  return result;
}

TVectorD operator*(const TMatrixD &a, const TVectorD &source) {
  TVectorD result(source);
  // The product overwrites the copy, which leaves source untouched.
  result *= a;
  return result;
}

TVectorD operator*(double val, const TVectorD &source) {
  TVectorD result(source);
  result *= val;
  return result;
}

TVectorD &Add(TVectorD &target, double scalar, const TVectorD &source) {
  return detail::Add(target, scalar, source, "Add(TVectorD &,double,const TVectorD &)");
}

// The nullptr means no selection vector, and false asks for the product of the sources; the
// division variants below pass true in that place.
TVectorD &AddElemMult(TVectorD &target, double scalar, const TVectorD &source1, const TVectorD &source2) {
  return detail::AddElemOp(target, scalar, source1, source2, nullptr, false,
                           "AddElemMult(TVectorD &,double,const TVectorD &,const TVectorD &)");
}

TVectorD &AddElemMult(TVectorD &target, double scalar, const TVectorD &source1, const TVectorD &source2,
                      const TVectorD &select) {
  return detail::AddElemOp(
      target, scalar, source1, source2, &select, false,
      "AddElemMult(TVectorD &,double,const TVectorD &,const TVectorD &,onst TVectorD &)");
}

TVectorD &AddElemDiv(TVectorD &target, double scalar, const TVectorD &source1, const TVectorD &source2) {
  return detail::AddElemOp(target, scalar, source1, source2, nullptr, true,
                           "AddElemDiv(TVectorD &,double,const TVectorD &,const TVectorD &)");
}

TVectorD &AddElemDiv(TVectorD &target, double scalar, const TVectorD &source1, const TVectorD &source2,
                     const TVectorD &select) {
  return detail::AddElemOp(target, scalar, source1, source2, &select, true,
                           "AddElemDiv(TVectorD &,double,const TVectorD &,const TVectorD &,onst TVectorD &)");
}

// The flags read as in the AddElemOp calls above: an optional selection, then false to multiply or
// true to divide. There is no scalar here.
TVectorD &ElementMult(TVectorD &target, const TVectorD &source) {
  return detail::ElementOp(target, source, nullptr, false, "ElementMult(TVectorD &,const TVectorD &)");
}

TVectorD &ElementMult(TVectorD &target, const TVectorD &source, const TVectorD &select) {
  return detail::ElementOp(target, source, &select, false,
                           "ElementMult(TVectorD &,const TVectorD &,const TVectorD &)");
}

TVectorD &ElementDiv(TVectorD &target, const TVectorD &source) {
  return detail::ElementOp(target, source, nullptr, true, "ElementDiv(TVectorD &,const TVectorD &)");
}

TVectorD &ElementDiv(TVectorD &target, const TVectorD &source, const TVectorD &select) {
  return detail::ElementOp(target, source, &select, true,
                           "ElementDiv(TVectorD &,const TVectorD &,const TVectorD &)");
}

void Compare(const TVectorD &first, const TVectorD &second) {
  detail::CompareVectors(first, second, "Compare(const TVectorD &,const TVectorD &)",
                         "\n\nComparison of two TVectorDs:\n");
}

bool VerifyVectorValue(const TVectorD &v, double value, int verbose, double maxDevAllowed) {
  return detail::VerifyValue(v, value, verbose, maxDevAllowed);
}

bool VerifyVectorIdentity(const TVectorD &first, const TVectorD &second, int verbose, double maxDevAllowed) {
  return detail::VerifyIdentity(first, second, verbose, maxDevAllowed);
}
