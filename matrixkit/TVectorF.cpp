/*
 * Supplies the float vector's bodies and the conversions between float and double vectors. Members
 * and free functions forward to the same kernels as the double vector, with float lambdas, so
 * running results are kept in float as well. The mixed copy constructors, assignments and
 * compatibility checks for both classes sit at the end, since they need both class definitions at
 * once. The two vector types must therefore stay alike in whatever the kernels use.
 */
#include "matrixkit/TVectorF.h"

#include "matrixkit/TMatrixFSym.h"
#include "matrixkit/TVectorD.h"

#include "matrixkit/detail/MatrixKernels.h"
#include "matrixkit/detail/VectorKernels.h"

#include <algorithm>
#include <cmath>

namespace detail = matrixkit::detail;

// The algorithms are those of the double vector (detail/VectorKernels.h), run in
// float with the float vector's texts. The conversions between the two
// precisions, on either side, are here too.

using detail::VectorOps;

// ---- construction

TVectorF::TVectorF(int n, float tol, bool fixTol) : TVectorF() {
  // The count is n and the first index 0; nullptr takes the place of a source array.
  VectorOps::Init(*this, n, 0, nullptr, tol, fixTol);
}

// The count includes both ends: bounds -1 to 1 give 3 elements, and equal bounds give one.
TVectorF::TVectorF(int lwb, int upb) : TVectorF() { Allocate(upb - lwb + 1, lwb, 1); }

TVectorF::TVectorF(int n, const float *elements, float tol, bool fixTol) : TVectorF() {
  VectorOps::Init(*this, n, 0, elements, tol, fixTol);
}

TVectorF::TVectorF(int lwb, int upb, const float *elements) : TVectorF() {
  // The bounds are turned into a count and a start before the call. The tolerance default comes
  // from the float matrix base, not from the double one.
  VectorOps::Init(*this, upb - lwb + 1, lwb, elements, TMatrixFBase::kDefaultTol, false);
}

// The numbers after first pass through the ellipsis, where C++ promotes float to double. Only
// first arrives as a float; whatever reads args has to fetch the others as double.
TVectorF::TVectorF(int lwb, int upb, float first, ...) : TVectorF() {
  va_list args;
  va_start(args, first);
  VectorOps::InitFromList(*this, lwb, upb, first, args, "TVectorF(int, int, ...)");
  // Pairs with the va_start above, which the language requires before this function returns.
  va_end(args);
}

// Copies the base part from another but begins with empty fields, so that InitCopy sets up storage
// of this object's own rather than meeting a pointer that belongs to another.
TVectorF::TVectorF(const TVectorF &another)
    : TLAObject(another), fNrows(0), fRowLwb(0), fElements(nullptr), fIsOwner(true), fTol(0) {
  VectorOps::InitCopy(*this, another);
}

TVectorF::TVectorF(const TMatrixFRow_const &mr) : TVectorF() {
  const TMatrixFBase *mt = mr.GetMatrix();
  // Without a matrix both numbers fall back to 0, because mt must not be dereferenced while the
  // arguments are being built.
  VectorOps::InitFromView(*this, mr, mt, mt ? mt->GetNcols() : 0, mt ? mt->GetColLwb() : 0);
}

TVectorF::TVectorF(const TMatrixFColumn_const &mc) : TVectorF() {
  const TMatrixFBase *mt = mc.GetMatrix();
  // Length and start come from the rows: a matrix with rows 1 to 3 gives a vector indexed 1 to 3.
  VectorOps::InitFromView(*this, mc, mt, mt ? mt->GetNrows() : 0, mt ? mt->GetRowLwb() : 0);
}

TVectorF::TVectorF(const TMatrixFDiag_const &md) : TVectorF() {
  const TMatrixFBase *mt = md.GetMatrix();
  // A 4 by 2 matrix has a diagonal of 2 elements, and the vector numbers them 0 and 1 even if the
  // matrix bounds start elsewhere.
  VectorOps::InitFromView(*this, md, mt, mt ? std::min(mt->GetNrows(), mt->GetNcols()) : 0, 0);
}

// ---- storage

void TVectorF::Allocate(int nrows, int row_lwb, int init) {
  // The kernel has no tolerance of its own for this type, so each class passes its matrix base's
  // default.
  VectorOps::Allocate(*this, nrows, row_lwb, init, TMatrixFBase::kDefaultTol);
}

float *TVectorF::New_m(int size) { return VectorOps::New_m(*this, size); }

void TVectorF::Delete_m(int size, float *&m) { VectorOps::Delete_m<TVectorF>(size, m); }

int TVectorF::Memcpy_m(float *newp, const float *oldp, int copySize, int newSize, int oldSize) {
  return detail::MoveElements(newp, oldp, copySize, newSize, oldSize, kSizeMax);
}

void TVectorF::Clear(const char *) { VectorOps::Clear(*this); }

void TVectorF::SetElements(const float *elements) { VectorOps::SetElements(*this, elements); }

TVectorF &TVectorF::Use(int lwb, int upb, float *data) { return VectorOps::Use(*this, lwb, upb, data); }

TVectorF &TVectorF::Use(TVectorF &v) {
  // Tests the source, not this vector, so an invalid target can still be given the data of a valid
  // v.
  if (!MK_ASSERT(v.IsValid()))
    return *this;
  return Use(v.GetLwb(), v.GetUpb(), v.GetMatrixArray());
}

TVectorF &TVectorF::ResizeTo(int lwb, int upb) { return VectorOps::ResizeTo(*this, lwb, upb); }

// ---- assignment

TVectorF &TVectorF::operator=(const TVectorF &source) {
  return VectorOps::Assign(*this, source, "operator=(const TVectorF &)");
}

TVectorF &TVectorF::operator=(const TMatrixFRow_const &mr) {
  // The lambda reads this vector's current bounds, so the target must already have the row's index
  // range. A default-constructed vector has length 0 and does not match a row of 3.
  return VectorOps::AssignView(
      *this, mr, [this](const TMatrixFBase &m) { return m.GetColLwb() == fRowLwb && m.GetNcols() == fNrows; },
      "operator=(const TMatrixFRow_const &)", "vector and row not compatible");
}

TVectorF &TVectorF::operator=(const TMatrixFColumn_const &mc) {
  return VectorOps::AssignView(
      *this, mc, [this](const TMatrixFBase &m) { return m.GetRowLwb() == fRowLwb && m.GetNrows() == fNrows; },
      "operator=(const TMatrixFColumn_const &)", "vector and column not compatible");
}

TVectorF &TVectorF::operator=(const TMatrixFDiag_const &md) {
  // md is captured by reference because the length is asked of the view; the matrix passed to the
  // lambda is not needed. The lower bound of the vector is free.
  return VectorOps::AssignView(
      *this, md, [this, &md](const TMatrixFBase &) { return md.GetNdiags() == fNrows; },
      "operator=(const TMatrixFDiag_const &)", "vector and matrix-diagonal not compatible");
}

// ---- sub-vectors

TVectorF &TVectorF::GetSub(int row_lwb, int row_upb, TVectorF &target, const char *option) const {
  return VectorOps::GetSub(*this, row_lwb, row_upb, target, option);
}

TVectorF TVectorF::GetSub(int row_lwb, int row_upb, const char *option) const {
  TVectorF tmp;
  // The unqualified call has four arguments and so reaches the reference overload; the returned
  // reference to tmp is not needed.
  GetSub(row_lwb, row_upb, tmp, option);
  return tmp;
}

TVectorF &TVectorF::SetSub(int row_lwb, const TVectorF &source) {
  return VectorOps::SetSub(*this, row_lwb, source);
}

// ---- printing

void TVectorF::Print(const char *name) const { VectorOps::Print(*this, name); }

// ---- arithmetic

TVectorF &TVectorF::operator=(float val) {
  // Each lambda ends in true through the comma operator, after the element has been changed.
  return detail::EachElement(*this, [val](float &e) { return e = val, true; });
}
TVectorF &TVectorF::operator+=(float val) {
  return detail::EachElement(*this, [val](float &e) { return e += val, true; });
}
TVectorF &TVectorF::operator-=(float val) {
  return detail::EachElement(*this, [val](float &e) { return e -= val, true; });
}
TVectorF &TVectorF::operator*=(float val) {
  return detail::EachElement(*this, [val](float &e) { return e *= val, true; });
}

TVectorF &TVectorF::operator+=(const TVectorF &source) {
  return detail::CombineWith(*this, source, "operator+=(const TVectorF &)",
                             [](float &t, float s) { t += s; });
}

TVectorF &TVectorF::operator-=(const TVectorF &source) {
  return detail::CombineWith(*this, source, "operator-=(const TVectorF &)",
                             [](float &t, float s) { t -= s; });
}

TVectorF &TVectorF::operator*=(const TMatrixF &a) {
  return VectorOps::MultMatrix(*this, a, "operator*=(const TMatrixF &)");
}

TVectorF &TVectorF::operator*=(const TMatrixFSym &a) {
  // Symmetric matrices have a kernel of their own, so a change to the general product in
  // MultMatrix has to be considered here separately.
  return VectorOps::MultSymMatrix(*this, a, "operator*=(const TMatrixFSym &)");
}

// 0.0 is a double, but it converts to float exactly and selects the scalar assignment.
TVectorF &TVectorF::Zero() { return *this = 0.0; }
TVectorF &TVectorF::Abs() {
  return detail::EachElement(*this, [](float &e) { return e = (e < 0 ? -e : e), true; });
}
TVectorF &TVectorF::Sqr() {
  return detail::EachElement(*this, [](float &e) { return e = e * e, true; });
}
TVectorF &TVectorF::Sqrt() { return detail::SqrtElements(*this); }
TVectorF &TVectorF::Invert() { return detail::Invert(*this); }
TVectorF &TVectorF::Floor() {
  // Given a float, std::floor uses its float overload, so no detour through double takes place.
  // The same goes for std::ceil below.
  return detail::EachElement(*this, [](float &e) { return e = std::floor(e), true; });
}
TVectorF &TVectorF::Ceil() {
  return detail::EachElement(*this, [](float &e) { return e = std::ceil(e), true; });
}

TVectorF &TVectorF::SelectNonZeros(const TVectorF &select) {
  return detail::SelectNonZeros(*this, select, "SelectNonZeros(const TVectorF &");
}

float TVectorF::Norm1() const {
  // The running sum is a float, so small terms can vanish beside a large one: 16777216 plus 1
  // stays 16777216 in float.
  return detail::FoldStored<float>(*this, [](float s, float e) { return s + std::fabs(e); });
}
float TVectorF::Norm2Sqr() const {
  // Float range is used up sooner than in the double vector: an element of 1e20 is finite, but its
  // square exceeds the largest float, about 3.4e38, and the result is infinity.
  return detail::FoldStored<float>(*this, [](float s, float e) { return s + e * e; });
}
float TVectorF::NormInf() const {
  // std::max needs both arguments to have the same type. This works because std::fabs returns a
  // float for a float.
  return detail::FoldStored<float>(*this, [](float s, float e) { return std::max(s, std::fabs(e)); });
}
void TVectorF::Normalize() { detail::Normalize(*this); }
int TVectorF::NonZeros() const {
  // Comparing with the double 0.0 widens e without changing it, so the test remains exact even for
  // the smallest nonzero floats.
  return detail::FoldStored<int>(*this, [](int n, float e) { return e != 0.0 ? n + 1 : n; });
}
float TVectorF::Sum() const {
  return detail::FoldStored<float>(*this, [](float s, float e) { return s + e; });
}
// The same kernel serves both ends; false asks for the minimum and true for the maximum.
float TVectorF::Min() const { return detail::Extreme(*this, false); }
float TVectorF::Max() const { return detail::Extreme(*this, true); }

bool TVectorF::IsZero() const { return VectorOps::IsZero(*this); }

void TVectorF::Trim() { VectorOps::Trim(*this); }

bool TVectorF::operator==(float val) const {
  // The comparison is exact and val is already a float. After storing 0.1f, comparing with 0.1
  // holds, since that argument is rounded to the same float on the way in.
  return detail::AllElements(*this, [val](float e) { return e == val; });
}
bool TVectorF::operator!=(float val) const {
  // A test in its own right, not the inverse of operator==. For a NaN element this one is true and
  // the equality test is false.
  return detail::AllElements(*this, [val](float e) { return e != val; });
}
bool TVectorF::operator<(float val) const {
  return detail::AllElements(*this, [val](float e) { return e < val; });
}
bool TVectorF::operator<=(float val) const {
  return detail::AllElements(*this, [val](float e) { return e <= val; });
}
bool TVectorF::operator>(float val) const {
  return detail::AllElements(*this, [val](float e) { return e > val; });
}
bool TVectorF::operator>=(float val) const {
  return detail::AllElements(*this, [val](float e) { return e >= val; });
}

bool TVectorF::MatchesNonZeroPattern(const TVectorF &select) {
  // Reads as "not selected implies zero": only a nonzero element at an unselected place breaks the
  // pattern.
  return detail::TestSelected(*this, select, "MatchesNonZeroPattern(const TVectorF&)",
                              [](float e, bool selected) { return selected || e == 0; });
}

bool TVectorF::SomePositive(const TVectorF &select) {
  // Reads as "selected implies positive": -1 at an unselected place does no harm, whereas 0 at a
  // selected place fails.
  return detail::TestSelected(*this, select, "SomePositive(const TVectorF&)",
                              [](float e, bool selected) { return !selected || e > 0; });
}

void TVectorF::AddSomeConstant(float val, const TVectorF &select) {
  detail::AddSomeConstant(*this, val, select, "AddSomeConstant(float,const TVectorF &)");
}

TVectorF &TVectorF::Apply(const TElementActionF &action) {
  return detail::EachElement(*this, [&action](float &e) { return action.Operate(e), true; });
}

TVectorF &TVectorF::Apply(const TElementPosActionF &action) { return detail::ApplyPos(*this, action); }

// alpha and beta are floats, but seed remains a double reference, so one seed variable can be
// passed on between float and double vectors.
void TVectorF::Randomize(float alpha, float beta, double &seed) {
  VectorOps::Randomize(*this, alpha, beta, seed, Frand);
}

void TVectorF::FastPreMult(const TMatrixF &a) { VectorOps::FastPreMult(*this, a); }

// ---- free functions

bool AreCompatible(const TVectorF &first, const TVectorF &second, int verbose) {
  return detail::AreCompatible(first, second, verbose);
}

bool operator==(const TVectorF &first, const TVectorF &second) { return detail::Equal(first, second); }

float operator*(const TVectorF &first, const TVectorF &second) {
  return detail::Dot(first, second, "operator*(const TVectorF &,const TVectorF &)");
}

TVectorF operator+(const TVectorF &first, const TVectorF &second) {
  // Working on a copy of first keeps both operands unchanged. Any size handling is that of
  // operator+=.
  TVectorF result(first);
  result += second;
  return result;
}

TVectorF operator-(const TVectorF &first, const TVectorF &second) {
  TVectorF result(first);
  result -= second;
  return result;
}

TVectorF operator*(const TMatrixF &a, const TVectorF &source) {
  TVectorF result(source);
  result *= a;
  return result;
}

// Separate from the general overload so that the multiplication below resolves to the symmetric
// version of operator*=.
TVectorF operator*(const TMatrixFSym &a, const TVectorF &source) {
  TVectorF result(source);
  result *= a;
  return result;
}

TVectorF operator*(float val, const TVectorF &source) {
  TVectorF result(source);
  result *= val;
  return result;
}

TVectorF &Add(TVectorF &target, float scalar, const TVectorF &source) {
  return detail::Add(target, scalar, source, "Add(TVectorF &,float,const TVectorF &)");
}

// Of the two arguments before the text, nullptr leaves out the selection and false picks
// multiplication. The overload with select passes its address instead.
TVectorF &AddElemMult(TVectorF &target, float scalar, const TVectorF &source1, const TVectorF &source2) {
  return detail::AddElemOp(target, scalar, source1, source2, nullptr, false,
                           "AddElemMult(TVectorF &,float,const TVectorF &,const TVectorF &)");
}

TVectorF &AddElemMult(TVectorF &target, float scalar, const TVectorF &source1, const TVectorF &source2,
                      const TVectorF &select) {
  return detail::AddElemOp(
      target, scalar, source1, source2, &select, false,
      "AddElemMult(TVectorF &,float,const TVectorF &,const TVectorF &,const TVectorF &)");
}

// Differs from AddElemMult only in the true flag, which has the kernel divide the sources instead
// of multiplying them.
TVectorF &AddElemDiv(TVectorF &target, float scalar, const TVectorF &source1, const TVectorF &source2) {
  return detail::AddElemOp(target, scalar, source1, source2, nullptr, true,
                           "AddElemDiv(TVectorF &,float,const TVectorF &,const TVectorF &)");
}

TVectorF &AddElemDiv(TVectorF &target, float scalar, const TVectorF &source1, const TVectorF &source2,
                     const TVectorF &select) {
  return detail::AddElemOp(target, scalar, source1, source2, &select, true,
                           "AddElemDiv(TVectorF &,float,const TVectorF &,const TVectorF &,const TVectorF &)");
}

TVectorF &ElementMult(TVectorF &target, const TVectorF &source) {
  return detail::ElementOp(target, source, nullptr, false, "ElementMult(TVectorF &,const TVectorF &)");
}

TVectorF &ElementMult(TVectorF &target, const TVectorF &source, const TVectorF &select) {
  return detail::ElementOp(target, source, &select, false,
                           "ElementMult(TVectorF &,const TVectorF &,const TVectorF &)");
}

// Here target is both an operand and the result, so its former values are gone afterwards.
TVectorF &ElementDiv(TVectorF &target, const TVectorF &source) {
  return detail::ElementOp(target, source, nullptr, true, "ElementDiv(TVectorF &,const TVectorF &)");
}

TVectorF &ElementDiv(TVectorF &target, const TVectorF &source, const TVectorF &select) {
  return detail::ElementOp(target, source, &select, true,
                           "ElementDiv(TVectorF &,const TVectorF &,const TVectorF &)");
}

void Compare(const TVectorF &first, const TVectorF &second) {
  detail::CompareVectors(first, second, "Compare(const TVectorF &,const TVectorF &)",
                         "\n\nComparison of two TVectorFs:\n");
}

// maxDevAllowed is a float as well, so a limit given as a double is rounded to float before the
// kernel sees it.
bool VerifyVectorValue(const TVectorF &v, float value, int verbose, float maxDevAllowed) {
  return detail::VerifyValue(v, value, verbose, maxDevAllowed);
}

bool VerifyVectorIdentity(const TVectorF &first, const TVectorF &second, int verbose, float maxDevAllowed) {
  return detail::VerifyIdentity(first, second, verbose, maxDevAllowed);
}

// ---- between the two precisions

TVectorF::TVectorF(const TVectorD &another)
    : TLAObject(another), fNrows(0), fRowLwb(0), fElements(nullptr), fIsOwner(true), fTol(0) {
  VectorOps::InitCopy(*this, another);
}

// Assigning from a double vector rounds in the same way, so a round trip through float need not
// give back the original values.
TVectorF &TVectorF::operator=(const TVectorD &source) {
  return VectorOps::Assign(*this, source, "operator=(const TVectorD &)");
}

// Takes the float vector first; the overload at the end takes the double vector first, so callers
// can use either order.
bool AreCompatible(const TVectorF &first, const TVectorD &second, int verbose) {
  return detail::AreCompatible(first, second, verbose);
}

// Widening is exact, since each float value is also a double value. It does not restore lost
// digits, though: 0.1f becomes about 0.10000000149, which is not equal to the double 0.1.
TVectorD::TVectorD(const TVectorF &another)
    : TLAObject(another), fNrows(0), fRowLwb(0), fElements(nullptr), fIsOwner(true), fTol(0) {
  VectorOps::InitCopy(*this, another);
}

// Uses the same Assign kernel as the same-type assignment; the text names the float source so that
// the two can be told apart.
TVectorD &TVectorD::operator=(const TVectorF &source) {
  return VectorOps::Assign(*this, source, "operator=(const TVectorF &)");
}

bool AreCompatible(const TVectorD &first, const TVectorF &second, int verbose) {
  return detail::AreCompatible(first, second, verbose);
}
