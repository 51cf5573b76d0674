/*
 * Implements the symmetric double matrix, followed by the operators, general-matrix members,
 * vector product and view constructors that take one as an operand. Most bodies only choose a
 * shared kernel and pass it the object, often with an element functor or a method name as text;
 * inversion, determinant, similarity products and eigenvectors are composed here from
 * decompositions and temporaries. Each matrix constructor nulls the element pointer before it
 * allocates or gives up, so nothing later sees an indeterminate address. Compound operators work
 * in place, and several of the free operators are built on them by way of a copy.
 */
#include "matrixkit/TMatrixDSym.h"

#include "matrixkit/TDecompBK.h"
#include "matrixkit/TDecompLU.h"
#include "matrixkit/TMatrixDSymCramerInv.h"
#include "matrixkit/TMatrixDSymEigen.h"
#include "matrixkit/detail/MatrixKernels.h"
#include "matrixkit/detail/SymKernels.h"
#include "matrixkit/detail/VectorKernels.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

namespace detail = matrixkit::detail;

namespace {

using Kernels = detail::SymKernels<TMatrixDSym, double>;

} // namespace

// ---- construction

TMatrixDSym::TMatrixDSym(int no_rows) : fMatrixArray(nullptr) { Allocate(no_rows, no_rows, 0, 0, 1); }

// Both bounds are inclusive: -1 to 1 gives n = 1 - (-1) + 1 = 3. The columns take the same lower
// bound, so row and column indexes run over the same range.
TMatrixDSym::TMatrixDSym(int row_lwb, int row_upb) : fMatrixArray(nullptr) {
  const int n = row_upb - row_lwb + 1;
  Allocate(n, n, row_lwb, row_lwb, 1);
}

TMatrixDSym::TMatrixDSym(int no_rows, const double *data, const char *option) : fMatrixArray(nullptr) {
  // The init argument stays 0, unlike in the constructors without data, because SetMatrixArray
  // supplies the elements straight away.
  Allocate(no_rows, no_rows);
  SetMatrixArray(data, option);
}

TMatrixDSym::TMatrixDSym(int row_lwb, int row_upb, const double *data, const char *option)
    : fMatrixArray(nullptr) {
  const int n = row_upb - row_lwb + 1;
  Allocate(n, n, row_lwb, row_lwb);
  SetMatrixArray(data, option);
}

// An invalid source leaves the new matrix invalid too. Otherwise shape and bounds are taken over
// first and the elements follow through operator=, which does not carry the source's tolerance
// along.
TMatrixDSym::TMatrixDSym(const TMatrixDSym &a) : TMatrixDBase(), fMatrixArray(nullptr) {
  if (!MK_ASSERT(a.IsValid())) {
    Invalidate();
    return;
  }
  Allocate(a.fNrows, a.fNcols, a.fRowLwb, a.fColLwb);
  *this = a;
}

TMatrixDSym::TMatrixDSym(EMatrixCreatorsOp1 op, const TMatrixDSym &a) : fMatrixArray(nullptr) {
  // Catches a matrix named as its own source, as in TMatrixDSym m(TMatrixDBase::kInverted, m),
  // which has no elements to read yet.
  if (!MK_ASSERT(this != &a))
    return;
  // Invalidated before the source is checked, so that the early return leaves a matrix that
  // reports itself invalid.
  Invalidate();
  if (!MK_ASSERT(a.IsValid()))
    return;
  // Only inversion is written out here. The kernel is offered the other codes, and a false result
  // means it does not handle that code.
  if (op == kInverted) {
    Allocate(a.fNrows, a.fNcols, a.fRowLwb, a.fColLwb, 1);
    *this = a;
    // DBL_MIN, the smallest normal positive double, stands in as tolerance for this decomposition
    // only. The order matters: fTol is read on the next line, so it must already hold the new
    // value, and the old one goes back once the inverse is in place.
    const double oldTol = SetTol(DBL_MIN);
    TDecompBK bk(*this, fTol);
    bk.Invert(*this);
    SetTol(oldTol);
  } else if (!Kernels::CreateOp1(*this, static_cast<int>(op), a)) {
    Error("TMatrixDSym(EMatrixCreatorOp1,const TMatrixDSym)", "operation %d not yet implemented",
          static_cast<int>(op));
  }
}

TMatrixDSym::TMatrixDSym(EMatrixCreatorsOp1 op, const TMatrixD &a) : fMatrixArray(nullptr) {
  Invalidate();
  if (!MK_ASSERT(a.IsValid()))
    return;
  // The transpose of a times a is symmetric whatever the shape of a: a 5x3 matrix gives a 3x3
  // result. The argument 1 marks a call from a constructor, where this object has no storage yet.
  if (op == kAtA)
    AtMultA(a, 1);
  else
    Error("TMatrixDSym(EMatrixCreatorOp1,const TMatrixD)", "operation %d not yet implemented",
          static_cast<int>(op));
}

TMatrixDSym::TMatrixDSym(const TMatrixDSym &a, EMatrixCreatorsOp2 op, const TMatrixDSym &b)
    : fMatrixArray(nullptr) {
  Invalidate();
  if (!MK_ASSERT(a.IsValid()) || !MK_ASSERT(b.IsValid()))
    return;
  if (!Kernels::CreateOp2(*this, a, static_cast<int>(op), b))
    Error("TMatrixDSym(EMatrixCreatorOp2)", "operation %d not yet implemented", static_cast<int>(op));
}

// The elements may lie in the buffer inside the object, so a plain delete[] on fMatrixArray would
// be wrong here.
TMatrixDSym::~TMatrixDSym() { Kernels::Dense::Destroy(*this); }

// ---- storage

void TMatrixDSym::Allocate(int no_rows, int no_cols, int row_lwb, int col_lwb, int init, int) {
  // The unnamed last parameter, a count of non-zeros, has no meaning for dense storage and is
  // dropped.
  Kernels::Allocate(*this, no_rows, no_cols, row_lwb, col_lwb, init);
}

double *TMatrixDSym::New_m(int size) { return Kernels::Dense::New(*this, size); }

// The kernel is not given the object, so size has to be the one the block was obtained with.
void TMatrixDSym::Delete_m(int size, double *&m) { Kernels::Dense::Delete(size, m); }

int TMatrixDSym::Memcpy_m(double *newp, const double *oldp, int copySize, int newSize, int oldSize) {
  return detail::MoveElements(newp, oldp, copySize, newSize, oldSize, kSizeMax);
}

TMatrixDSym &TMatrixDSym::Use(int row_lwb, int row_upb, double *data) {
  Kernels::Use(*this, row_lwb, row_upb, data);
  return *this;
}

TMatrixDBase &TMatrixDSym::Clear(const char *) {
  Kernels::Dense::Clear(*this);
  return *this;
}

// The base class interface demands this setter, but dense storage has no index array to replace,
// so the call is reported and the matrix is returned as it was.
TMatrixDBase &TMatrixDSym::SetRowIndexArray(int *) {
  MayNotUse("SetRowIndexArray(int *)");
  return *this;
}

TMatrixDBase &TMatrixDSym::SetColIndexArray(int *) {
  MayNotUse("SetColIndexArray(int *)");
  return *this;
}

TMatrixDSym &TMatrixDSym::Shift(int row_shift, int col_shift) {
  Kernels::Shift(*this, row_shift, col_shift, false);
  return *this;
}

// ---- resizing

TMatrixDSym &TMatrixDSym::ResizeTo(int nrows, int ncols, int) {
  Kernels::ResizeTo(*this, nrows, ncols);
  return *this;
}

TMatrixDSym &TMatrixDSym::ResizeTo(int row_lwb, int row_upb, int col_lwb, int col_upb, int) {
  Kernels::ResizeTo(*this, row_lwb, row_upb, col_lwb, col_upb, "ResizeTo(int,int,int,int)");
  return *this;
}

// ---- windows

TMatrixDSym &TMatrixDSym::GetSub(int row_lwb, int row_upb, TMatrixDSym &target, const char *option) const {
  return Kernels::GetSub(*this, row_lwb, row_upb, target, option);
}

// This window may lie off the diagonal and then need not be symmetric, which is why it goes to the
// dense kernel and a target of the base type. The form with two bounds uses one range for rows and
// columns, so its result is symmetric.
TMatrixDBase &TMatrixDSym::GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, TMatrixDBase &target,
                                  const char *option) const {
  return Kernels::Dense::GetSub(*this, row_lwb, row_upb, col_lwb, col_upb, target, option);
}

// The result type is symmetric, so the window should be as well, for example rows 1 to 2 by
// columns 1 to 2.
TMatrixDSym TMatrixDSym::GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb,
                                const char *option) const {
  TMatrixDSym tmp;
  GetSub(row_lwb, row_upb, col_lwb, col_upb, tmp, option);
  return tmp;
}

TMatrixDSym &TMatrixDSym::SetSub(int row_lwb, const TMatrixDBase &source) {
  Kernels::SetSub(*this, row_lwb, source);
  return *this;
}

TMatrixDSym &TMatrixDSym::SetSub(int row_lwb, int col_lwb, const TMatrixDBase &source) {
  Kernels::SetSub(*this, row_lwb, col_lwb, source);
  return *this;
}

// ---- assignment

// The tolerance stays this matrix's own.
TMatrixDSym &TMatrixDSym::operator=(const TMatrixDSym &a) {
  Kernels::Assign(*this, a, true, "operator=");
  return *this;
}

TMatrixDSym &TMatrixDSym::operator=(double val) {
  // One value everywhere keeps the two triangles equal, so the square can be filled as a flat run
  // of elements with no mirroring.
  Kernels::Dense::EachElement(*this, [val](double &x) { x = val; });
  return *this;
}

// ---- arithmetic

TMatrixDSym &TMatrixDSym::Transpose(const TMatrixDSym &source) {
  Kernels::Transpose(*this, source);
  return *this;
}

void TMatrixDSym::AtMultA(const TMatrixD &a, int constr) { Kernels::AtMultA(*this, a, constr); }

void TMatrixDSym::AtMultA(const TMatrixDSym &a, int constr) { Kernels::AtMultASym(*this, a, constr); }

TMatrixDSym &TMatrixDSym::Invert(double *det) {
  // The determinant has to come first, since the inverse overwrites the elements it is computed
  // from. It costs an LU decomposition on top of the one used for inverting, so pass null when it
  // is not needed. For diag(2, 4), *det becomes 8 and the matrix diag(0.5, 0.25).
  if (det)
    *det = Determinant();
  TDecompBK bk(*this, fTol);
  bk.Invert(*this);
  return *this;
}

// Here det, which may be null, is passed into the kernel, whereas Invert computes it in a separate
// step beforehand.
TMatrixDSym &TMatrixDSym::InvertFast(double *det) {
  Kernels::InvertFast<TMatrixDSymCramerInv>(*this, det);
  return *this;
}

// Gives the determinant in two parts, d1 * 2^d2, so that a value beyond the range of a double can
// still be expressed: 0.5 and 4 stand for 8. The LU code wants a general matrix, so one is laid
// over this matrix's own array without a copy, which works because the full square is stored. The
// const_cast is there because Use takes a writable pointer; the decomposition must therefore leave
// its input alone. An empty matrix is passed on as a default-constructed one.
void TMatrixDSym::Determinant(double &d1, double &d2) const {
  TMatrixD general;
  if (fNrows > 0 && fMatrixArray)
    general.Use(fRowLwb, GetRowUpb(), fColLwb, GetColUpb(), const_cast<double *>(fMatrixArray));
  TDecompLU lu(general, fTol, 1);
  lu.Det(d1, d2);
}

double TMatrixDSym::Determinant() const {
  double d1, d2;
  Determinant(d1, d2);
  // The warning looks at the exponent alone and does not stop the calculation: d1 = 0.5 with d2 =
  // 53 warns and still returns 2^52, while d2 = 52 passes silently.
  if (std::fabs(d2) > 52.0)
    TError::Warning("TMatrixDSym::Determinant", "Determinant under/over-flows double: det= %.4f 2^%.0f", d1,
                    d2);
  return d1 * std::pow(2.0, d2);
}

TMatrixDSym &TMatrixDSym::Rank1Update(const TVectorD &v, double alpha) {
  Kernels::Rank1Update(*this, v, alpha);
  return *this;
}

// Replaces this matrix A by b * A * b^T. The temporary ba holds b * A, and the walk then combines
// it with b once more. With A of order n, b must have n columns, and its row count m becomes the
// new order: a 2x5 b turns a 5x5 matrix into a 2x2 one. The temporary must be complete before the
// resize, which gives up the elements of A.
TMatrixDSym &TMatrixDSym::Similarity(const TMatrixD &b) {
  const TMatrixD ba(b, TMatrixDBase::kMult, *this);
  const int m = b.GetNrows();
  if (m != fNrows) {
    ResizeTo(m, m, -1);
    // A refused resize has been reported; nothing more is written.
    if (!IsValid())
      return *this;
  }
  Kernels::SimilarityWalk(*this, ba, b.GetMatrixArray(), m, b.GetNcols(), false);
  return *this;
}

// A symmetric b that can be multiplied with this matrix has the same order, so the result keeps
// its size and no resize is needed.
TMatrixDSym &TMatrixDSym::Similarity(const TMatrixDSym &b) {
  const TMatrixD ba(b, TMatrixDBase::kMult, *this);
  Kernels::SimilarityWalk(*this, ba, b.GetMatrixArray(), fNrows, b.GetNcols(), false);
  return *this;
}

// The counterpart of Similarity with b transposed, b^T * A * b. Rows and columns of b swap roles,
// so its column count sets the new order: a 5x2 b turns a 5x5 matrix into a 2x2 one. The final
// true tells the walk that b is used transposed.
TMatrixDSym &TMatrixDSym::SimilarityT(const TMatrixD &b) {
  const TMatrixD ba(b, TMatrixDBase::kTransposeMult, *this);
  const int m = b.GetNcols();
  if (m != fNcols) {
    ResizeTo(m, m, -1);
    if (!IsValid())
      return *this;
  }
  Kernels::SimilarityWalk(*this, ba, b.GetMatrixArray(), m, b.GetNrows(), true);
  return *this;
}

// The same constant goes to both copies of an off-diagonal element, so they stay equal under a
// plain dense walk. The same holds for subtracting or multiplying by a constant below.
TMatrixDSym &TMatrixDSym::operator+=(double val) {
  Kernels::Dense::EachElement(*this, [val](double &x) { x += val; });
  return *this;
}

TMatrixDSym &TMatrixDSym::operator-=(double val) {
  Kernels::Dense::EachElement(*this, [val](double &x) { x -= val; });
  return *this;
}

TMatrixDSym &TMatrixDSym::operator*=(double val) {
  Kernels::Dense::EachElement(*this, [val](double &x) { x *= val; });
  return *this;
}

// The functor receives a target element and the matching source element. With two matrices the
// symmetric walk is used, so each mirrored pair is computed from its upper element.
TMatrixDSym &TMatrixDSym::operator+=(const TMatrixDSym &source) {
  Kernels::UpperWalk(*this, source, "operator+=", true, [](double &t, double u) { t += u; });
  return *this;
}

TMatrixDSym &TMatrixDSym::operator-=(const TMatrixDSym &source) {
  Kernels::UpperWalk(*this, source, "operator-=", true, [](double &t, double u) { t -= u; });
  return *this;
}

TMatrixDSym &TMatrixDSym::Apply(const TElementActionD &action) {
  Kernels::Apply(*this, action);
  return *this;
}

TMatrixDSym &TMatrixDSym::Apply(const TElementPosActionD &action) {
  Kernels::Apply(*this, action);
  return *this;
}

TMatrixDSym &TMatrixDSym::Randomize(double alpha, double beta, double &seed) {
  Kernels::Randomize(*this, alpha, beta, seed, "Randomize(double,double,double &");
  return *this;
}

TMatrixDSym &TMatrixDSym::RandomizePD(double alpha, double beta, double &seed) {
  Kernels::RandomizePD(*this, alpha, beta, seed, "RandomizeSym(double,double,double &");
  return *this;
}

// One decomposition yields both results. The vector is resized to the matrix order first, so the
// caller may pass one of a different length; its element k belongs to column k of the returned
// matrix.
TMatrixD TMatrixDSym::EigenVectors(TVectorD &eigenValues) const {
  TMatrixDSymEigen eigen(*this);
  eigenValues.ResizeTo(fNrows);
  eigenValues = eigen.GetEigenValues();
  return eigen.GetEigenVectors();
}

// ---- free operators on symmetric operands

bool operator==(const TMatrixDSym &a, const TMatrixDSym &b) {
  if (!AreCompatible(a, b, 0))
    return false;
  // Compares bytes, not values: 0.0 and -0.0 count as different, while a NaN equals another with
  // the same bits. Without elements the arrays may be null, so memcmp is skipped and the matrices
  // are equal.
  return a.GetNoElements() == 0 || std::memcmp(a.GetMatrixArray(), b.GetMatrixArray(),
                                               static_cast<size_t>(a.GetNoElements()) * sizeof(double)) == 0;
}

TMatrixDSym operator+(const TMatrixDSym &a, const TMatrixDSym &b) { return Kernels::Plus(a, b); }
TMatrixDSym operator+(const TMatrixDSym &a, double val) { return Kernels::Plus(a, val); }
// Addition commutes, so the scalar on the left shares the kernel call of the form above.
TMatrixDSym operator+(double val, const TMatrixDSym &a) { return Kernels::Plus(a, val); }
TMatrixDSym operator-(const TMatrixDSym &a, const TMatrixDSym &b) { return Kernels::Minus(a, b); }
TMatrixDSym operator-(const TMatrixDSym &a, double val) { return Kernels::Minus(a, val); }
// Subtraction does not commute, so the scalar goes first here: val = 1 and an element 3 give -2.
TMatrixDSym operator-(double val, const TMatrixDSym &a) { return Kernels::Minus(val, a); }
TMatrixDSym operator*(const TMatrixDSym &a, double val) { return Kernels::Times(a, val); }
TMatrixDSym operator*(double val, const TMatrixDSym &a) { return Kernels::Times(a, val); }

TMatrixDSym operator&&(const TMatrixDSym &a, const TMatrixDSym &b) {
  return Kernels::Relate(a, b, "operator&&(const TMatrixDSym&,const TMatrixDSym&)", detail::BothNonZero{});
}
TMatrixDSym operator||(const TMatrixDSym &a, const TMatrixDSym &b) {
  return Kernels::Relate(a, b, "operator||(const TMatrixDSym&,const TMatrixDSym&)", detail::EitherNonZero{});
}
TMatrixDSym operator>(const TMatrixDSym &a, const TMatrixDSym &b) {
  return Kernels::Relate(a, b, "operator>(const TMatrixDSym&,const TMatrixDSym&)", detail::Greater{});
}
TMatrixDSym operator>=(const TMatrixDSym &a, const TMatrixDSym &b) {
  return Kernels::Relate(a, b, "operator>=(const TMatrixDSym&,const TMatrixDSym&)", detail::GreaterEq{});
}
TMatrixDSym operator<=(const TMatrixDSym &a, const TMatrixDSym &b) {
  return Kernels::Relate(a, b, "operator<=(const TMatrixDSym&,const TMatrixDSym&)", detail::LessEq{});
}
TMatrixDSym operator<(const TMatrixDSym &a, const TMatrixDSym &b) {
  return Kernels::Relate(a, b, "operator<(const TMatrixDSym&,const TMatrixDSym&)", detail::Less{});
}

// Mind the argument order: this kernel takes the source before the scalar, while the one for
// general targets further down takes the scalar first.
TMatrixDSym &Add(TMatrixDSym &target, double scalar, const TMatrixDSym &source) {
  Kernels::Add(target, source, scalar, "Add", false);
  return target;
}

TMatrixDSym &ElementMult(TMatrixDSym &target, const TMatrixDSym &source) {
  Kernels::ElementMult(target, source);
  return target;
}

TMatrixDSym &ElementDiv(TMatrixDSym &target, const TMatrixDSym &source) {
  Kernels::ElementDiv(target, source);
  return target;
}

// ---- the general matrix, vector and views with a symmetric operand

// The symmetric operand is read from its upper triangle (products, sums and
// the element-wise functions) or as the full square it stores (views); the
// bodies are shared with the float matrices.
namespace {
using KS = detail::MixedSym<TMatrixD, TMatrixDSym, double>;
} // namespace

TMatrixD operator+(const TMatrixD &a, const TMatrixDSym &b) {
  TMatrixD t(a);
  t += b;
  return t;
}

TMatrixD operator+(const TMatrixDSym &a, const TMatrixD &b) { return b + a; }

TMatrixD operator-(const TMatrixD &a, const TMatrixDSym &b) {
  TMatrixD t(a);
  t -= b;
  return t;
}

// Swapping the operands, as done for the sum, would give the wrong sign, so a separate kernel
// computes the difference in this order.
TMatrixD operator-(const TMatrixDSym &a, const TMatrixD &b) { return KS::SymMinusGeneral(a, b); }

TMatrixD operator*(const TMatrixD &a, const TMatrixDSym &b) { return TMatrixD(a, TMatrixDBase::kMult, b); }
TMatrixD operator*(const TMatrixDSym &a, const TMatrixD &b) { return TMatrixD(a, TMatrixDBase::kMult, b); }
// The product of two symmetric matrices is in general not symmetric, hence the general result:
// [[1, 0], [0, 2]] times [[0, 1], [1, 0]] is [[0, 1], [2, 0]].
TMatrixD operator*(const TMatrixDSym &a, const TMatrixDSym &b) { return TMatrixD(a, TMatrixDBase::kMult, b); }

TMatrixD operator&&(const TMatrixD &a, const TMatrixDSym &b) {
  return KS::Relate(a, b, "operator&&(const TMatrixD&,const TMatrixDSym&)", detail::BothNonZero{});
}
TMatrixD operator||(const TMatrixD &a, const TMatrixDSym &b) {
  return KS::Relate(a, b, "operator||(const TMatrixD&,const TMatrixDSym&)", detail::EitherNonZero{});
}
TMatrixD operator>(const TMatrixD &a, const TMatrixDSym &b) {
  return KS::Relate(a, b, "operator>(const TMatrixD&,const TMatrixDSym&)", detail::Greater{});
}
TMatrixD operator>=(const TMatrixD &a, const TMatrixDSym &b) {
  return KS::Relate(a, b, "operator>=(const TMatrixD&,const TMatrixDSym&)", detail::GreaterEq{});
}
TMatrixD operator<=(const TMatrixD &a, const TMatrixDSym &b) {
  return KS::Relate(a, b, "operator<=(const TMatrixD&,const TMatrixDSym&)", detail::LessEq{});
}
TMatrixD operator<(const TMatrixD &a, const TMatrixDSym &b) {
  return KS::Relate(a, b, "operator<(const TMatrixD&,const TMatrixDSym&)", detail::Less{});
}
TMatrixD operator!=(const TMatrixD &a, const TMatrixDSym &b) {
  return KS::Relate(a, b, "operator!=(const TMatrixD&,const TMatrixDSym&)", detail::Differ{});
}
// These forms reuse the ones with the general matrix first. For &&, || and != the operands can
// simply be swapped.
TMatrixD operator&&(const TMatrixDSym &a, const TMatrixD &b) { return b && a; }
TMatrixD operator||(const TMatrixDSym &a, const TMatrixD &b) { return b || a; }
TMatrixD operator!=(const TMatrixDSym &a, const TMatrixD &b) { return b != a; }
// An ordering must turn round along with its operands: a > b becomes b < a, and a >= b becomes b
// <= a. Keeping the sign would invert the answer.
TMatrixD operator>(const TMatrixDSym &a, const TMatrixD &b) { return b < a; }
TMatrixD operator>=(const TMatrixDSym &a, const TMatrixD &b) { return b <= a; }
TMatrixD operator<=(const TMatrixDSym &a, const TMatrixD &b) { return b >= a; }
TMatrixD operator<(const TMatrixDSym &a, const TMatrixD &b) { return b > a; }

TMatrixD &Add(TMatrixD &target, double scalar, const TMatrixDSym &source) {
  return KS::Add(target, scalar, source, "Add(TMatrixD &,double,const TMatrixDSym &)");
}

TMatrixD &ElementMult(TMatrixD &target, const TMatrixDSym &source) {
  return KS::ElementMult(target, source, "ElementMult(TMatrixD &,const TMatrixDSym &)");
}

TMatrixD &ElementDiv(TMatrixD &target, const TMatrixDSym &source) {
  return KS::ElementDiv(target, source, "ElementDiv(TMatrixD &,const TMatrixDSym &)");
}

TVectorD operator*(const TMatrixDSym &a, const TVectorD &v) {
  TVectorD t(v);
  t *= a;
  return t;
}

TMatrixD::TMatrixD(const TMatrixDSym &a) : fMatrixArray(nullptr) { KS::Construct(*this, a); }

TMatrixD &TMatrixD::operator=(const TMatrixDSym &source) {
  KS::CopyInto(*this, source, "operator=(const TMatrixDSym &)");
  return *this;
}

TMatrixD::TMatrixD(const TMatrixD &a, EMatrixCreatorsOp2 op, const TMatrixDSym &b) : fMatrixArray(nullptr) {
  KS::Creator2(*this, a, op, b);
}

TMatrixD::TMatrixD(const TMatrixDSym &a, EMatrixCreatorsOp2 op, const TMatrixD &b) : fMatrixArray(nullptr) {
  KS::Creator2(*this, a, op, b);
}

TMatrixD::TMatrixD(const TMatrixDSym &a, EMatrixCreatorsOp2 op, const TMatrixDSym &b)
    : fMatrixArray(nullptr) {
  KS::Creator2(*this, a, op, b);
}

void TMatrixD::AMultB(const TMatrixD &a, const TMatrixDSym &b, int constr) {
  KS::AMultB(*this, a, b, constr);
}
// The extra pointer tells the shared kernel about a general second operand: &b here, null in the
// overload where both are symmetric.
void TMatrixD::AMultB(const TMatrixDSym &a, const TMatrixD &b, int constr) {
  KS::AMultB(*this, a, b, constr, &b);
}
void TMatrixD::AMultB(const TMatrixDSym &a, const TMatrixDSym &b, int constr) {
  KS::AMultB(*this, a, b, constr, nullptr);
}
// With a general first operand the transpose is a real step and has a kernel of its own; the
// overloads with a symmetric one fall back on AMultB.
void TMatrixD::AtMultB(const TMatrixD &a, const TMatrixDSym &b, int constr) {
  KS::AtMultB(*this, a, b, constr);
}
// A symmetric first operand is its own transpose.
void TMatrixD::AtMultB(const TMatrixDSym &a, const TMatrixD &b, int constr) {
  KS::AMultB(*this, a, b, constr, &b);
}
void TMatrixD::AtMultB(const TMatrixDSym &a, const TMatrixDSym &b, int constr) {
  KS::AMultB(*this, a, b, constr, nullptr);
}
void TMatrixD::AMultBt(const TMatrixDSym &a, const TMatrixD &b, int constr) {
  KS::AMultBt(*this, a, b, constr);
}
// A symmetric second operand is its own transpose.
void TMatrixD::AMultBt(const TMatrixD &a, const TMatrixDSym &b, int constr) {
  KS::AMultB(*this, a, b, constr);
}
void TMatrixD::AMultBt(const TMatrixDSym &a, const TMatrixDSym &b, int constr) {
  KS::AMultB(*this, a, b, constr, nullptr);
}

// The source is square, so the shape survives the product: a 4x3 matrix times a 3x3 one stays 4x3.
TMatrixD &TMatrixD::operator*=(const TMatrixDSym &source) {
  KS::MultInPlace(*this, source, "operator*=(const TMatrixDSym &)");
  return *this;
}

TMatrixD &TMatrixD::operator+=(const TMatrixDSym &source) {
  KS::AddInto(*this, source, 1.0, "operator+=(const TMatrixDSym &)");
  return *this;
}

// Subtraction is the adding kernel with a factor of -1.0.
TMatrixD &TMatrixD::operator-=(const TMatrixDSym &source) {
  KS::AddInto(*this, source, -1.0, "operator=-(const TMatrixDSym &)");
  return *this;
}

// The vector is both operand and result: (1, 1) with a = [[1, 2], [2, 3]] becomes (3, 5).
TVectorD &TVectorD::operator*=(const TMatrixDSym &a) {
  return detail::VectorOps::MultSymMatrix(*this, a, "operator*=(const TMatrixDSym &)");
}

// ---- views of a symmetric matrix: its full square is stored, so a view addresses it as it
// would a general matrix ------------------------------------------------------------------------

TMatrixDRow_const::TMatrixDRow_const(const TMatrixDSym &matrix, int row)
    : fMatrix(nullptr), fRowInd(0), fInc(0), fPtr(nullptr) {
  if (!MK_ASSERT(matrix.IsValid()))
    return;
  // Left unset here, so BindRow has to fill it even when it refuses the row: it is read before the
  // result is tested.
  int rowInd;
  const double *ptr = nullptr;
  const bool bound = detail::BindRow(matrix, row, rowInd, ptr);
  fRowInd = rowInd; // a bad row keeps its index
  if (!bound) {
    BadRow("TMatrixDRow_const(const TMatrixDSym &,int)");
    return;
  }
  // Set only after the row is accepted, so a refused one leaves the view with null pointers and
  // step 0. Storage is row by row, which makes the step within a row 1.
  fMatrix = &matrix;
  fPtr = ptr;
  fInc = 1;
}

// Elements of one column lie a full row apart: in a 3x3 matrix, column 1 occupies array positions
// 1, 4 and 7.
TMatrixDColumn_const::TMatrixDColumn_const(const TMatrixDSym &matrix, int col)
    : fMatrix(nullptr), fColInd(0), fInc(0), fPtr(nullptr) {
  detail::BindColumn(matrix, col, fMatrix, fColInd, fInc, fPtr,
                     "TMatrixDColumn_const(const TMatrixDSym &,int)");
}

// Neighbours on the diagonal are one row plus one element apart, at positions 0, 4 and 8 in a 3x3
// matrix.
TMatrixDDiag_const::TMatrixDDiag_const(const TMatrixDSym &matrix)
    : fMatrix(nullptr), fInc(0), fNdiag(0), fPtr(nullptr) {
  detail::BindDiag(matrix, fMatrix, fInc, fNdiag, fPtr);
}

// An off-diagonal element occupies two places in the stored square: in a 3x3 matrix, (0, 1) is at
// position 1 and its mirror at 3.
TMatrixDFlat_const::TMatrixDFlat_const(const TMatrixDSym &matrix)
    : fMatrix(nullptr), fNelems(0), fPtr(nullptr) {
  detail::BindFlat(matrix, fMatrix, fNelems, fPtr);
}

TMatrixDSub_const::TMatrixDSub_const(const TMatrixDSym &matrix, int row_lwb, int row_upb, int col_lwb,
                                     int col_upb)
    : fMatrix(nullptr), fRowOff(0), fColOff(0), fNrowsSub(0), fNcolsSub(0) {
  detail::BindSub(matrix, row_lwb, row_upb, col_lwb, col_upb, fMatrix, fRowOff, fColOff, fNrowsSub,
                  fNcolsSub);
}

// The whole stored square is read, as for a general matrix.
void TMatrixDSub::operator*=(const TMatrixDSym &source) {
  // The window keeps its shape, so the source's order must equal the window's column count: a 2x3
  // window needs a 3x3 source.
  detail::MultWindowByMatrix(*this, source, "operator*=(const TMatrixDSym &)");
}
