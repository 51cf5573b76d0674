/*
 * Builds, resizes, assigns and combines symmetric float matrices, mostly by forwarding to
 * SymKernels and its Dense part. Constructors begin with a null array, then allocate, then fill;
 * those that take an array from the caller also check it for symmetry. Failure is reported and
 * shown by the invalid bit, so callers have to ask IsValid(). The similarity products first form a
 * general matrix product and then overwrite this matrix from it. The last members convert a float
 * matrix to the double class.
 */
#include "matrixkit/TMatrixFSym.h"

#include "matrixkit/TMatrixDSym.h"
#include "matrixkit/detail/MatrixKernels.h"
#include "matrixkit/detail/SymKernels.h"

namespace detail = matrixkit::detail;

namespace {

using Kernels = detail::SymKernels<TMatrixFSym, float>;

} // namespace

// ---- construction

TMatrixFSym::TMatrixFSym(int no_rows) : fMatrixArray(nullptr) { Allocate(no_rows, no_rows, 0, 0, 1); }

TMatrixFSym::TMatrixFSym(int row_lwb, int row_upb) : fMatrixArray(nullptr) {
  // Bounds are inclusive: -1..1 gives 1 + 1 + 1 = 3 rows. The same lower bound serves rows and
  // columns, which keeps the matrix quadratic. The init argument is 1 here, while the constructors
  // that fill from an array leave it at 0.
  const int n = row_upb - row_lwb + 1;
  Allocate(n, n, row_lwb, row_lwb, 1);
}

TMatrixFSym::TMatrixFSym(int no_rows, const float *data, const char *option) : fMatrixArray(nullptr) {
  Allocate(no_rows, no_rows);
  SetMatrixArray(data, option);
  // SetMatrixArray has checked the elements already, so an asymmetric array is reported a second
  // time here, now under the constructor's name.
  CheckSymmetric("TMatrixFSym(int,float*,const char*)", "matrix not symmetric");
}

TMatrixFSym::TMatrixFSym(int row_lwb, int row_upb, const float *data, const char *option)
    : fMatrixArray(nullptr) {
  const int n = row_upb - row_lwb + 1;
  Allocate(n, n, row_lwb, row_lwb);
  SetMatrixArray(data, option);
  CheckSymmetric("TMatrixFSym(int,int,float*,const char*)", "matrix not symmetric");
}

// The copy takes the source's tolerance with its elements.
TMatrixFSym::TMatrixFSym(const TMatrixFSym &a) : TMatrixFBase(), fMatrixArray(nullptr) {
  // An invalid source gives an invalid copy without storage: nothing is allocated and the array
  // pointer stays null.
  if (!MK_ASSERT(a.IsValid())) {
    Invalidate();
    return;
  }
  // Allocation gives the copy its own storage with the source's shape and bounds, so the
  // assignment meets two matching matrices. It has to come first also because it sets the default
  // tolerance, which the assignment then replaces with the source's.
  Allocate(a.fNrows, a.fNcols, a.fRowLwb, a.fColLwb);
  *this = a;
}

TMatrixFSym::TMatrixFSym(const TMatrixDSym &a) : TMatrixFBase(), fMatrixArray(nullptr) {
  Kernels::ConstructConverted(*this, a);
}

// No inverting creator: the inversion needs the double decomposition.
TMatrixFSym::TMatrixFSym(EMatrixCreatorsOp1 op, const TMatrixFSym &a) : fMatrixArray(nullptr) {
  if (!MK_ASSERT(this != &a))
    return;
  // Marked invalid before the source is examined, so an early return leaves a matrix that is
  // recognisably unusable.
  Invalidate();
  if (!MK_ASSERT(a.IsValid()))
    return;
  if (!Kernels::CreateOp1(*this, static_cast<int>(op), a))
    Error("TMatrixFSym(EMatrixCreatorOp1,const TMatrixFSym)", "operation %d not yet implemented",
          static_cast<int>(op));
}

TMatrixFSym::TMatrixFSym(EMatrixCreatorsOp1 op, const TMatrixF &a) : fMatrixArray(nullptr) {
  Invalidate();
  if (!MK_ASSERT(a.IsValid()))
    return;
  // The transpose of a times a is symmetric whatever the shape of a: a 4x3 matrix gives a 3x3
  // result. With another operation nothing is built, and the invalid mark set above remains.
  if (op == kAtA)
    AtMultA(a, 1);
  else
    Error("TMatrixFSym(EMatrixCreatorOp1,const TMatrixF)", "operation %d not yet implemented",
          static_cast<int>(op));
}

TMatrixFSym::TMatrixFSym(const TMatrixFSym &a, EMatrixCreatorsOp2 op, const TMatrixFSym &b)
    : fMatrixArray(nullptr) {
  Invalidate();
  if (!MK_ASSERT(a.IsValid()) || !MK_ASSERT(b.IsValid()))
    return;
  // A false result is taken to mean that the kernel does not offer the operation; the number in
  // the report is the enum's value.
  if (!Kernels::CreateOp2(*this, a, static_cast<int>(op), b))
    Error("TMatrixFSym(EMatrixCreatorOp2)", "operation %d not yet implemented", static_cast<int>(op));
}

TMatrixFSym::~TMatrixFSym() { Kernels::Dense::Destroy(*this); }

void TMatrixFSym::CheckSymmetric(const char *method, const char *message) {
  const int n = fNrows;
  // Without storage there is nothing to read, and the offsets below need n to be both the row
  // count and the row length.
  if (n != fNcols || !fMatrixArray)
    return;
  // Walks below the diagonal and compares with the mirror element. For n = 3 the offsets compared
  // are 3 with 1, 6 with 2 and 7 with 5. The comparison is exact, without tolerance. NaN equals
  // nothing, so a NaN off the diagonal counts as asymmetric even when its mirror is NaN too.
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j)
      if (!(fMatrixArray[i * n + j] == fMatrixArray[j * n + i])) {
        // The first mismatch ends the search, so there is one report per call. The elements are
        // left as they are.
        Error(method, "%s", message);
        Invalidate();
        return;
      }
}

// ---- storage

void TMatrixFSym::Allocate(int no_rows, int no_cols, int row_lwb, int col_lwb, int init, int) {
  // The unnamed last parameter is the nonzero count, which dense storage does not need.
  Kernels::Allocate(*this, no_rows, no_cols, row_lwb, col_lwb, init);
}

float *TMatrixFSym::New_m(int size) { return Kernels::Dense::New(*this, size); }

void TMatrixFSym::Delete_m(int size, float *&m) { Kernels::Dense::Delete(size, m); }

int TMatrixFSym::Memcpy_m(float *newp, const float *oldp, int copySize, int newSize, int oldSize) {
  return detail::MoveElements(newp, oldp, copySize, newSize, oldSize, kSizeMax);
}

TMatrixFSym &TMatrixFSym::Use(int row_lwb, int row_upb, float *data) {
  Kernels::Use(*this, row_lwb, row_upb, data);
  return *this;
}

TMatrixFBase &TMatrixFSym::Clear(const char *) {
  Kernels::Dense::Clear(*this);
  return *this;
}

TMatrixFBase &TMatrixFSym::SetRowIndexArray(int *) {
  // Dense storage has no index arrays, so there is nothing to set; the array passed in is not
  // touched.
  MayNotUse("SetRowIndexArray(int *)");
  return *this;
}

TMatrixFBase &TMatrixFSym::SetColIndexArray(int *) {
  MayNotUse("SetColIndexArray(int *)");
  return *this;
}

TMatrixFBase &TMatrixFSym::SetMatrixArray(const float *data, const char *option) {
  // The base does the filling. The check follows it, so an asymmetric array is already stored when
  // the matrix is marked invalid.
  TMatrixFBase::SetMatrixArray(data, option);
  CheckSymmetric("SetMatrixArray", "Matrix is not symmetric after Set");
  return *this;
}

// Unequal shifts are reported, and the bounds move all the same.
TMatrixFSym &TMatrixFSym::Shift(int row_shift, int col_shift) {
  Kernels::Shift(*this, row_shift, col_shift, true);
  return *this;
}

// ---- resizing

TMatrixFSym &TMatrixFSym::ResizeTo(int nrows, int ncols, int) {
  Kernels::ResizeTo(*this, nrows, ncols);
  return *this;
}

TMatrixFSym &TMatrixFSym::ResizeTo(int row_lwb, int row_upb, int col_lwb, int col_upb, int) {
  Kernels::ResizeTo(*this, row_lwb, row_upb, col_lwb, col_upb, "ResizeTo");
  return *this;
}

// ---- windows

TMatrixFSym &TMatrixFSym::GetSub(int row_lwb, int row_upb, TMatrixFSym &target, const char *option) const {
  return Kernels::GetSub(*this, row_lwb, row_upb, target, option);
}

TMatrixFBase &TMatrixFSym::GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, TMatrixFBase &target,
                                  const char *option) const {
  // A window whose row and column ranges differ need not be symmetric. This overload therefore
  // uses the dense kernel and accepts any float matrix as target.
  return Kernels::Dense::GetSub(*this, row_lwb, row_upb, col_lwb, col_upb, target, option);
}

TMatrixFSym TMatrixFSym::GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb,
                                const char *option) const {
  TMatrixFSym tmp;
  // With a target among the arguments this picks the overload that takes a TMatrixFBase, so the
  // function does not call itself.
  GetSub(row_lwb, row_upb, col_lwb, col_upb, tmp, option);
  return tmp;
}

TMatrixFSym &TMatrixFSym::SetSub(int row_lwb, const TMatrixFBase &source) {
  Kernels::SetSub(*this, row_lwb, source);
  return *this;
}

TMatrixFSym &TMatrixFSym::SetSub(int row_lwb, int col_lwb, const TMatrixFBase &source) {
  Kernels::SetSub(*this, row_lwb, col_lwb, source);
  return *this;
}

// ---- assignment

TMatrixFSym &TMatrixFSym::operator=(const TMatrixFSym &a) {
  // The tolerance follows only when the kernel accepts the assignment; after a refusal the target
  // keeps its own.
  if (Kernels::Assign(*this, a, false, "operator=(const TMatrixFSym &"))
    fTol = a.fTol;
  return *this;
}

TMatrixFSym &TMatrixFSym::operator=(const TMatrixDSym &a) {
  // The shapes are compared without a report, and the kernel receives the answer together with the
  // operands.
  Kernels::AssignConverted(*this, a, AreCompatible(*this, a, 0), false, "operator=(const TMatrixDSym &");
  return *this;
}

TMatrixFSym &TMatrixFSym::operator=(float val) {
  // One value in every place is symmetric by itself, so a plain element walk needs no mirroring.
  // The same holds for the scalar operators below, which treat mirror elements alike.
  Kernels::Dense::EachElement(*this, [val](float &x) { x = val; });
  return *this;
}

// ---- arithmetic

TMatrixFSym &TMatrixFSym::operator+=(float val) {
  Kernels::Dense::EachElement(*this, [val](float &x) { x += val; });
  return *this;
}

TMatrixFSym &TMatrixFSym::operator-=(float val) {
  Kernels::Dense::EachElement(*this, [val](float &x) { x -= val; });
  return *this;
}

TMatrixFSym &TMatrixFSym::operator*=(float val) {
  Kernels::Dense::EachElement(*this, [val](float &x) { x *= val; });
  return *this;
}

TMatrixFSym &TMatrixFSym::operator+=(const TMatrixFSym &source) {
  // t is the target's element, changed in place, and u the source's. The sum of two symmetric
  // matrices is symmetric, so computing the upper triangle is enough.
  Kernels::UpperWalk(*this, source, "operator+=", false, [](float &t, float u) { t += u; });
  return *this;
}

TMatrixFSym &TMatrixFSym::operator-=(const TMatrixFSym &source) {
  Kernels::UpperWalk(*this, source, "operator-=", false, [](float &t, float u) { t -= u; });
  return *this;
}

TMatrixFSym &TMatrixFSym::Transpose(const TMatrixFSym &source) {
  // A symmetric matrix equals its transpose, so the elements end up as in the source. T() passes
  // this matrix as its own source.
  Kernels::Transpose(*this, source);
  return *this;
}

void TMatrixFSym::AtMultA(const TMatrixF &a, int constr) { Kernels::AtMultA(*this, a, constr); }

// The transpose of a symmetric a is a itself, so the product is a times a.
void TMatrixFSym::AtMultA(const TMatrixFSym &a, int constr) { Kernels::AtMultASym(*this, a, constr); }

TMatrixFSym &TMatrixFSym::Rank1Update(const TVectorF &v, float alpha) {
  // The update adds alpha * v(i) * v(j) to element (i, j), which is the same for (j, i). With v =
  // (1, 2) and alpha = 3 the added rows are 3, 6 and 6, 12.
  Kernels::Rank1Update(*this, v, alpha);
  return *this;
}

// A refused resize or a product that did not fit stops at the walk's
// assertion, before any element is written.
TMatrixFSym &TMatrixFSym::Similarity(const TMatrixF &b) {
  // Computes b * this * transpose(b). The product ba has to be formed before the resize and the
  // walk, since both alter the elements it reads. With b 2x3 and this matrix 3x3, ba is 2x3 and
  // the result is 2x2, so this matrix shrinks to b's row count.
  const TMatrixF ba(b, TMatrixFBase::kMult, *this);
  const int m = b.GetNrows();
  if (m != fNrows)
    ResizeTo(m, m, -1);
  Kernels::SimilarityWalk(*this, ba, b.GetMatrixArray(), m, b.GetNcols(), false);
  return *this;
}

TMatrixFSym &TMatrixFSym::Similarity(const TMatrixFSym &b) {
  // A square b fits the product only when it has this matrix's size, so the result has that size
  // too and no resize is needed.
  const TMatrixF ba(b, TMatrixFBase::kMult, *this);
  Kernels::SimilarityWalk(*this, ba, b.GetMatrixArray(), fNrows, b.GetNcols(), false);
  return *this;
}

TMatrixFSym &TMatrixFSym::SimilarityT(const TMatrixF &b) {
  // Computes transpose(b) * this * b, so the new size is b's column count. With b 3x2 and this
  // matrix 3x3, ba is 2x3 and the result 2x2. The final true marks b as the transposed case for
  // the walk.
  const TMatrixF ba(b, TMatrixFBase::kTransposeMult, *this);
  const int m = b.GetNcols();
  if (m != fNcols)
    ResizeTo(m, m, -1);
  Kernels::SimilarityWalk(*this, ba, b.GetMatrixArray(), m, b.GetNrows(), true);
  return *this;
}

TMatrixFSym &TMatrixFSym::Apply(const TElementActionF &action) {
  Kernels::Apply(*this, action);
  return *this;
}

TMatrixFSym &TMatrixFSym::Apply(const TElementPosActionF &action) {
  // An action that uses the position could give (0, 1) and (1, 0) different values. The symmetric
  // kernel is used in place of the base's, so that mirror elements stay equal.
  Kernels::Apply(*this, action);
  return *this;
}

TMatrixFSym &TMatrixFSym::Randomize(float alpha, float beta, double &seed) {
  Kernels::Randomize(*this, alpha, beta, seed, "Randomize(float,float,double &");
  return *this;
}

TMatrixFSym &TMatrixFSym::RandomizePD(float alpha, float beta, double &seed) {
  Kernels::RandomizePD(*this, alpha, beta, seed, "RandomizeSym(float,float,double &");
  return *this;
}

// ---- free operators on symmetric operands

TMatrixFSym operator+(const TMatrixFSym &a, const TMatrixFSym &b) { return Kernels::Plus(a, b); }
TMatrixFSym operator+(const TMatrixFSym &a, float val) { return Kernels::Plus(a, val); }
// Adding a scalar commutes, so both argument orders share one kernel call.
TMatrixFSym operator+(float val, const TMatrixFSym &a) { return Kernels::Plus(a, val); }
TMatrixFSym operator-(const TMatrixFSym &a, const TMatrixFSym &b) { return Kernels::Minus(a, b); }
TMatrixFSym operator-(const TMatrixFSym &a, float val) { return Kernels::Minus(a, val); }
// Order matters here: the elements become val - a(i, j), so the kernel receives val first.
TMatrixFSym operator-(float val, const TMatrixFSym &a) { return Kernels::Minus(val, a); }
TMatrixFSym operator*(const TMatrixFSym &a, float val) { return Kernels::Times(a, val); }
TMatrixFSym operator*(float val, const TMatrixFSym &a) { return Kernels::Times(a, val); }

TMatrixFSym operator&&(const TMatrixFSym &a, const TMatrixFSym &b) {
  // The relations between two matrices give a matrix of element results, not a bool as the
  // comparisons with a scalar do. Being overloaded, && and || do not short-circuit: both operands
  // are evaluated.
  return Kernels::Relate(a, b, "operator&&(const TMatrixFSym&,const TMatrixFSym&)", detail::BothNonZero{});
}
TMatrixFSym operator||(const TMatrixFSym &a, const TMatrixFSym &b) {
  return Kernels::Relate(a, b, "operator||(const TMatrixFSym&,const TMatrixFSym&)", detail::EitherNonZero{});
}
TMatrixFSym operator>(const TMatrixFSym &a, const TMatrixFSym &b) {
  return Kernels::Relate(a, b, "operator>(const TMatrixFSym&,const TMatrixFSym&)", detail::Greater{});
}
TMatrixFSym operator>=(const TMatrixFSym &a, const TMatrixFSym &b) {
  return Kernels::Relate(a, b, "operator>=(const TMatrixFSym&,const TMatrixFSym&)", detail::GreaterEq{});
}
TMatrixFSym operator<=(const TMatrixFSym &a, const TMatrixFSym &b) {
  return Kernels::Relate(a, b, "operator<=(const TMatrixFSym&,const TMatrixFSym&)", detail::LessEq{});
}
TMatrixFSym operator<(const TMatrixFSym &a, const TMatrixFSym &b) {
  return Kernels::Relate(a, b, "operator<(const TMatrixFSym&,const TMatrixFSym&)", detail::Less{});
}

TMatrixFSym &Add(TMatrixFSym &target, float scalar, const TMatrixFSym &source) {
  // The kernel takes the source before the scalar, the reverse of this signature.
  Kernels::Add(target, source, scalar, "Add", false);
  return target;
}

TMatrixFSym &ElementMult(TMatrixFSym &target, const TMatrixFSym &source) {
  Kernels::ElementMult(target, source);
  return target;
}

TMatrixFSym &ElementDiv(TMatrixFSym &target, const TMatrixFSym &source) {
  Kernels::ElementDiv(target, source);
  return target;
}

// ---- the double symmetric matrix from a float one

TMatrixDSym::TMatrixDSym(const TMatrixFSym &a) : TMatrixDBase(), fMatrixArray(nullptr) {
  // The object being built is the double matrix, so the kernels are instantiated for TMatrixDSym;
  // the alias Kernels is bound to the float class.
  detail::SymKernels<TMatrixDSym, double>::ConstructConverted(*this, a);
}

// The same check and texts as the assignment between double matrices; the
// float matrix's tolerance comes along, widened.
TMatrixDSym &TMatrixDSym::operator=(const TMatrixFSym &a) {
  // The float matrix stands first because the mixed overload of AreCompatible takes its operands
  // in that order.
  detail::SymKernels<TMatrixDSym, double>::AssignConverted(*this, a, AreCompatible(a, *this, 0), true,
                                                           "operator=");
  return *this;
}
