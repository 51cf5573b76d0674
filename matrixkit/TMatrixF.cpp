/*
 * Binds the float matrix to shared kernel templates: K handles general matrices, KS handles work
 * with a symmetric operand, and most members only choose the kernel, a sign or flag and the label
 * passed for messages. LU inversion, determinants and eigenvectors widen the elements into a
 * TMatrixD, and matrix results come back through the narrowing constructor or assignment. The free
 * operators return new matrices, and many forms with the symmetric operand first swap their
 * operands and reuse the general-first form. Bad shapes and incompatible operands are reported and
 * leave the matrix invalid, so callers need to test IsValid() on a result.
 */
#include "matrixkit/TMatrixF.h"

#include "matrixkit/TDecompLU.h"
#include "matrixkit/TMatrixD.h"
#include "matrixkit/TMatrixDEigen.h"
#include "matrixkit/TMatrixFCramerInv.h"
#include "matrixkit/TMatrixFSym.h"
#include "matrixkit/TVectorD.h"
#include "matrixkit/TVectorF.h"
#include "matrixkit/detail/MatrixKernels.h"

#include <cmath>
#include <memory>

namespace detail = matrixkit::detail;

namespace {

using K = detail::DenseKernels<TMatrixF, float>;
using KS = detail::MixedSym<TMatrixF, TMatrixFSym, float>;

// LU inversion in double precision on a widened copy; the assignment back
// narrows every element, and refuses (invalidating this matrix, elements as
// they were) when the decomposition invalidated the copy.
void InvertThroughDouble(TMatrixF &m, double *det) {
  TMatrixD copy(m);
  // The determinant goes straight from the double routine to the caller's pointer, so unlike the
  // elements it is never rounded to float.
  TDecompLU::InvertLU(copy, static_cast<double>(m.GetTol()), det);
  m = copy;
}

} // namespace

// ---- construction

void TMatrixF::Allocate(int no_rows, int no_cols, int row_lwb, int col_lwb, int init, int) {
  // The unnamed last parameter is the nonzero count of the inherited interface. Dense storage has
  // no use for it, so it is dropped here.
  K::Allocate(*this, no_rows, no_cols, row_lwb, col_lwb, init);
}

// The pointer starts as nullptr so that the kernel never meets an indeterminate value. Allocate is
// virtual, but called from a constructor it resolves to this class's own version.
TMatrixF::TMatrixF(int nrows, int ncols, float tol, bool fixTol) : fMatrixArray(nullptr) {
  Allocate(nrows, ncols, 0, 0, 1);
  // Set after Allocate, so the caller's tolerance stands whatever the allocation did to the field.
  fTol = tol;
  if (fixTol)
    SetBit(kTolFixed);
}

TMatrixF::TMatrixF(int row_lwb, int row_upb, int col_lwb, int col_upb) : fMatrixArray(nullptr) {
  // Upper bounds are inclusive, hence the + 1: rows 1 to 3 and columns 0 to 3 give a 3 by 4
  // matrix. Equal bounds give one row or column.
  Allocate(row_upb - row_lwb + 1, col_upb - col_lwb + 1, row_lwb, col_lwb, 1);
}

TMatrixF::TMatrixF(int nrows, int ncols, const float *data, const char *option) : fMatrixArray(nullptr) {
  // Leaves init at its default of 0, where the constructors without data pass 1, because
  // SetMatrixArray supplies the elements next. The storage has to exist before that call.
  Allocate(nrows, ncols);
  SetMatrixArray(data, option);
}

TMatrixF::TMatrixF(int row_lwb, int row_upb, int col_lwb, int col_upb, const float *data, const char *option)
    : fMatrixArray(nullptr) {
  Allocate(row_upb - row_lwb + 1, col_upb - col_lwb + 1, row_lwb, col_lwb);
  SetMatrixArray(data, option);
}

// The base copy brings over the shape fields, but the element pointer deliberately starts as
// nullptr instead of the source's value. Sharing it would leave two objects using one block, or
// this one pointing into the other's fDataStack.
TMatrixF::TMatrixF(const TMatrixF &another) : TMatrixFBase(another), fMatrixArray(nullptr) {
  K::CopyConstruct(*this, another);
}

// The base is default-constructed here, since a TMatrixD is not a TMatrixFBase to copy from.
// Everything this matrix takes over has to come through the kernel.
TMatrixF::TMatrixF(const TMatrixD &another) : fMatrixArray(nullptr) { K::ConstructConverted(*this, another); }

TMatrixF::TMatrixF(EMatrixCreatorsOp1 op, const TMatrixF &prototype) : fMatrixArray(nullptr) {
  K::Creator1(*this, op, prototype);
}

// The product operators below return through this constructor, so multiplying by value and
// constructing with kMult are the same path.
TMatrixF::TMatrixF(const TMatrixF &a, EMatrixCreatorsOp2 op, const TMatrixF &b) : fMatrixArray(nullptr) {
  K::Creator2(*this, a, op, b);
}

TMatrixF::TMatrixF(const TMatrixFSym &a) : fMatrixArray(nullptr) { KS::Construct(*this, a); }

TMatrixF::TMatrixF(const TMatrixF &a, EMatrixCreatorsOp2 op, const TMatrixFSym &b) : fMatrixArray(nullptr) {
  KS::Creator2(*this, a, op, b);
}

TMatrixF::TMatrixF(const TMatrixFSym &a, EMatrixCreatorsOp2 op, const TMatrixF &b) : fMatrixArray(nullptr) {
  KS::Creator2(*this, a, op, b);
}

TMatrixF::TMatrixF(const TMatrixFSym &a, EMatrixCreatorsOp2 op, const TMatrixFSym &b)
    : fMatrixArray(nullptr) {
  KS::Creator2(*this, a, op, b);
}

TMatrixF::~TMatrixF() { K::Destroy(*this); }

// Reports a refused shape and marks the matrix invalid instead of throwing, so control returns to
// the caller, which has to stop by itself.
void TMatrixF::BadShape(int no_rows, int no_cols) {
  Error("Allocate", "no_rows=%d no_cols=%d", no_rows, no_cols);
  Invalidate();
}

// The label is fixed to the plain assignment operator, whichever kernel path calls this. The
// matrix is invalid afterwards.
void TMatrixF::NotCompatible() {
  Error("operator=(const TMatrixF &)", "matrices not compatible");
  Invalidate();
}

// ---- storage

float *TMatrixF::New_m(int size) { return K::New(*this, size); }

// The pointer is taken by reference, so the kernel works on the caller's own variable and not on a
// copy of it.
void TMatrixF::Delete_m(int size, float *&m) { K::Delete(size, m); }

// Passes kSizeMax along so that the helper can tell sizes that fit the inline buffer from larger
// ones.
int TMatrixF::Memcpy_m(float *newp, const float *oldp, int copySize, int newSize, int oldSize) {
  return detail::MoveElements(newp, oldp, copySize, newSize, oldSize, kSizeMax);
}

TMatrixF &TMatrixF::Use(int row_lwb, int row_upb, int col_lwb, int col_upb, float *data) {
  return K::Use(*this, row_lwb, row_upb, col_lwb, col_upb, data);
}

TMatrixF &TMatrixF::Use(TMatrixF &a) { return K::Use(*this, a); }

TMatrixFBase &TMatrixF::Clear(const char *) { return K::Clear(*this); }

// A dense matrix has no index arrays. The call is reported, the pointer is ignored and the matrix
// stays as it was.
TMatrixFBase &TMatrixF::SetRowIndexArray(int *) {
  MayNotUse("SetRowIndexArray(int *)");
  return *this;
}

TMatrixFBase &TMatrixF::SetColIndexArray(int *) {
  MayNotUse("SetColIndexArray(int *)");
  return *this;
}

// ---- resizing and parts

TMatrixF &TMatrixF::ResizeTo(int nrows, int ncols, int) {
  // Both lower bounds are given as 0 with the flag false, while the overload with explicit bounds
  // passes true. That flag and the label are what distinguish the two requests in the kernel.
  K::Reshape(*this, nrows, ncols, 0, 0, false, "ResizeTo(int,int)");
  return *this;
}

TMatrixF &TMatrixF::ResizeTo(int row_lwb, int row_upb, int col_lwb, int col_upb, int) {
  K::Reshape(*this, row_upb - row_lwb + 1, col_upb - col_lwb + 1, row_lwb, col_lwb, true,
             "ResizeTo(int,int,int,int)");
  return *this;
}

// Takes over only the shape and index bounds of m, not its elements. The -1 stands for no nonzero
// count and is ignored by the dense version.
TMatrixF &TMatrixF::ResizeTo(const TMatrixF &m) {
  ResizeTo(m.GetRowLwb(), m.GetRowUpb(), m.GetColLwb(), m.GetColUpb(), -1);
  return *this;
}

TMatrixFBase &TMatrixF::GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, TMatrixFBase &target,
                               const char *option) const {
  return K::GetSub(*this, row_lwb, row_upb, col_lwb, col_upb, target, option);
}

// Starts from an empty matrix and lets the overload with a target fill it. Passing tmp as the
// fifth argument is what selects that overload, so this is not recursion. The caller should test
// the result's validity.
TMatrixF TMatrixF::GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, const char *option) const {
  TMatrixF tmp;
  GetSub(row_lwb, row_upb, col_lwb, col_upb, tmp, option);
  return tmp;
}

TMatrixF &TMatrixF::SetSub(int row_lwb, int col_lwb, const TMatrixFBase &source) {
  return K::SetSub(*this, row_lwb, col_lwb, source);
}

// ---- assignment

TMatrixF &TMatrixF::operator=(const TMatrixF &source) { return K::Assign(*this, source); }

// InvertThroughDouble relies on this to bring its result back, including the refusal when the
// source is invalid.
TMatrixF &TMatrixF::operator=(const TMatrixD &source) {
  return K::AssignConverted(*this, source, "operator=(const TMatrixF &)");
}

TMatrixF &TMatrixF::operator=(const TMatrixFSym &source) {
  KS::CopyInto(*this, source, "operator=(const TMatrixFSym &)");
  return *this;
}

TMatrixF &TMatrixF::operator=(float val) { return K::Fill(*this, val); }

// ---- products

void TMatrixF::AMultB(const TMatrixF &a, const TMatrixF &b, int constr) { K::AMultB(*this, a, b, constr); }
void TMatrixF::AtMultB(const TMatrixF &a, const TMatrixF &b, int constr) { K::AtMultB(*this, a, b, constr); }
void TMatrixF::AMultBt(const TMatrixF &a, const TMatrixF &b, int constr) { K::AMultBt(*this, a, b, constr); }

void TMatrixF::AMultB(const TMatrixF &a, const TMatrixFSym &b, int constr) {
  KS::AMultB(*this, a, b, constr);
}
// This kernel overload also receives the address of the general operand. With two symmetric
// factors there is no such operand, so the next overload passes nullptr.
void TMatrixF::AMultB(const TMatrixFSym &a, const TMatrixF &b, int constr) {
  KS::AMultB(*this, a, b, constr, &b);
}
void TMatrixF::AMultB(const TMatrixFSym &a, const TMatrixFSym &b, int constr) {
  KS::AMultB(*this, a, b, constr, nullptr);
}
void TMatrixF::AtMultB(const TMatrixF &a, const TMatrixFSym &b, int constr) {
  KS::AtMultB(*this, a, b, constr);
}
// A symmetric first operand is its own transpose.
void TMatrixF::AtMultB(const TMatrixFSym &a, const TMatrixF &b, int constr) { AMultB(a, b, constr); }
void TMatrixF::AtMultB(const TMatrixFSym &a, const TMatrixFSym &b, int constr) { AMultB(a, b, constr); }
// Needs a kernel of its own: only the first factor is symmetric, so the transpose of b cannot be
// dropped as in the forwarding overloads.
void TMatrixF::AMultBt(const TMatrixFSym &a, const TMatrixF &b, int constr) {
  KS::AMultBt(*this, a, b, constr);
}
// A symmetric second operand is its own transpose.
void TMatrixF::AMultBt(const TMatrixF &a, const TMatrixFSym &b, int constr) { AMultB(a, b, constr); }
void TMatrixF::AMultBt(const TMatrixFSym &a, const TMatrixFSym &b, int constr) { AMultB(a, b, constr); }

// ---- in-place arithmetic

TMatrixF &TMatrixF::operator+=(float val) {
  return K::EachElement(*this, [val](float &e) { e += val; });
}

TMatrixF &TMatrixF::operator-=(float val) {
  return K::EachElement(*this, [val](float &e) { e -= val; });
}

TMatrixF &TMatrixF::operator*=(float val) {
  return K::EachElement(*this, [val](float &e) { e *= val; });
}

TMatrixF &TMatrixF::operator+=(const TMatrixF &source) {
  K::AddElements(*this, source, 1.0f, "operator+=(const TMatrixF &)");
  return *this;
}

TMatrixF &TMatrixF::operator-=(const TMatrixF &source) {
  K::AddElements(*this, source, -1.0f, "operator=-(const TMatrixF &)");
  return *this;
}

TMatrixF &TMatrixF::operator*=(const TMatrixF &source) { return K::MultInPlace(*this, source); }

TMatrixF &TMatrixF::operator*=(const TMatrixFSym &source) {
  KS::MultInPlace(*this, source, "operator*=(const TMatrixFSym &)");
  return *this;
}

TMatrixF &TMatrixF::operator+=(const TMatrixFSym &source) {
  KS::AddInto(*this, source, 1.0f, "operator+=(const TMatrixFSym &)");
  return *this;
}

TMatrixF &TMatrixF::operator-=(const TMatrixFSym &source) {
  KS::AddInto(*this, source, -1.0f, "operator=-(const TMatrixFSym &)");
  return *this;
}

// The bool chooses between the two scalings that share this kernel: false multiplies, true
// divides. The column and row versions below follow the same convention.
TMatrixF &TMatrixF::operator*=(const TMatrixFDiag_const &diag) {
  return K::ScaleByDiag(*this, diag, false, "operator*=(const TMatrixFDiag_const &)");
}

TMatrixF &TMatrixF::operator/=(const TMatrixFDiag_const &diag) {
  return K::ScaleByDiag(*this, diag, true, "operator/=(const TMatrixFDiag_const &)");
}

TMatrixF &TMatrixF::operator*=(const TMatrixFColumn_const &col) {
  return K::ScaleByColumn(*this, col, false, "operator*=(const TMatrixFColumn_const &)");
}

TMatrixF &TMatrixF::operator/=(const TMatrixFColumn_const &col) {
  return K::ScaleByColumn(*this, col, true, "operator/=(const TMatrixFColumn_const &)");
}

TMatrixF &TMatrixF::operator*=(const TMatrixFRow_const &row) {
  return K::ScaleByRow(*this, row, false, "operator*=(const TMatrixFRow_const &)");
}

TMatrixF &TMatrixF::operator/=(const TMatrixFRow_const &row) {
  return K::ScaleByRow(*this, row, true, "operator/=(const TMatrixFRow_const &)");
}

// ---- vector updates

TMatrixF &TMatrixF::Rank1Update(const TVectorF &v, float alpha) { return K::Rank1Update(*this, v, alpha); }

TMatrixF &TMatrixF::Rank1Update(const TVectorF &v1, const TVectorF &v2, float alpha) {
  return K::Rank1Update(*this, v1, v2, alpha);
}

// NormByColumn and NormByRow share a kernel, and the last argument picks the direction: false for
// columns, true for rows. The option string is passed on uninterpreted.
TMatrixF &TMatrixF::NormByColumn(const TVectorF &v, const char *option) {
  return K::NormBy(*this, v, option, false);
}

TMatrixF &TMatrixF::NormByRow(const TVectorF &v, const char *option) {
  return K::NormBy(*this, v, option, true);
}

// ---- inversion, transposition, determinant

TMatrixF &TMatrixF::Invert(double *det) {
  // When the check fails nothing is computed: the matrix is returned unchanged and *det is not
  // written, so a caller must not read it without knowing the matrix was valid.
  if (MK_ASSERT(IsValid()))
    InvertThroughDouble(*this, det);
  return *this;
}

// The 1x1 case and the closed forms work on the float elements; every other
// order goes through the double LU inversion.
TMatrixF &TMatrixF::InvertFast(double *det) {
  // The lambda is the fallback for orders without a closed form. It captures by reference, so the
  // kernel has to run it before returning and must not keep it. The determinant pointer goes both
  // to the kernel and into the lambda, so either path can fill it.
  return K::InvertFast<TMatrixFCramerInv>(*this, det, [&] { InvertThroughDouble(*this, det); });
}

// T() calls this with the matrix itself as source, so source and target being the same object is a
// normal case the kernel has to handle.
TMatrixF &TMatrixF::Transpose(const TMatrixF &source) { return K::Transpose(*this, source); }

// Joins the two parts into one number, value = d1 * 2^d2: 0.75 and 3 give 0.75 * 8 = 6. For large
// matrices the power can leave the range of double, and then the two-part overload is the one to
// use.
double TMatrixF::Determinant() const {
  double d1, d2;
  Determinant(d1, d2);
  return d1 * std::pow(2.0, d2);
}

void TMatrixF::Determinant(double &d1, double &d2) const {
  const TMatrixD copy(*this); // asserts that this matrix is valid
  if (!copy.IsValid()) {
    // Zero in both parts makes the single-value overload return 0 * 2^0 = 0. A zero determinant
    // can therefore also mean that the matrix was invalid.
    d1 = d2 = 0;
    return;
  }
  TDecompLU lu(copy, static_cast<double>(fTol), 1);
  lu.Det(d1, d2);
}

// Returns an empty matrix and leaves eigenValues untouched when this matrix is invalid. For a
// non-symmetric matrix the work goes on after a warning, because complex eigenvalues lose their
// imaginary part here.
TMatrixF TMatrixF::EigenVectors(TVectorF &eigenValues) const {
  const bool symmetric = IsSymmetric();
  if (!IsValid())
    return TMatrixF();
  if (!symmetric)
    Warning("EigenVectors(TVectorF &)", "Only real part of eigen-values will be returned");
  // Declared outside the block below so that the analysis outlives the temporary copy. The double
  // copy is released at the closing brace, before the results are converted.
  std::unique_ptr<TMatrixDEigen> eigen;
  {
    const TMatrixD copy(*this);
    eigen = std::make_unique<TMatrixDEigen>(copy);
  }
  // The result is indexed from 0 whatever this matrix's row bounds are: rows 1 to 3 give
  // eigenvalues 0 to 2. Resizing first gives the vector the right length before the assignment.
  eigenValues.ResizeTo(0, fNrows - 1);
  eigenValues = eigen->GetEigenValuesRe();
  return TMatrixF(eigen->GetEigenVectors());
}

// ---- free operators

TMatrixF operator+(const TMatrixF &a, const TMatrixF &b) { return detail::CopyPlus(a, b); }
TMatrixF operator+(const TMatrixF &a, float val) { return detail::CopyPlus(a, val); }
TMatrixF operator+(float val, const TMatrixF &a) { return a + val; }
TMatrixF operator-(const TMatrixF &a, const TMatrixF &b) { return detail::CopyMinus(a, b); }
TMatrixF operator-(const TMatrixF &a, float val) { return detail::CopyMinus(a, val); }
// Subtraction does not commute, so this cannot forward to the previous operator as the scalar sum
// does: for val 2 and element 5 the result is -3, not 3.
TMatrixF operator-(float val, const TMatrixF &a) { return detail::ScalarMinus(val, a); }
TMatrixF operator*(float val, const TMatrixF &a) { return detail::CopyTimes(a, val); }
TMatrixF operator*(const TMatrixF &a, float val) { return val * a; }
TMatrixF operator*(const TMatrixF &a, const TMatrixF &b) { return TMatrixF(a, TMatrixFBase::kMult, b); }

TMatrixF operator+(const TMatrixF &a, const TMatrixFSym &b) { return detail::CopyPlus(a, b); }
TMatrixF operator+(const TMatrixFSym &a, const TMatrixF &b) { return b + a; }
TMatrixF operator-(const TMatrixF &a, const TMatrixFSym &b) { return detail::CopyMinus(a, b); }
// Has its own kernel for the same reason: swapping the operands, as the mixed sum does, would flip
// the sign of the result.
TMatrixF operator-(const TMatrixFSym &a, const TMatrixF &b) { return KS::SymMinusGeneral(a, b); }
TMatrixF operator*(const TMatrixF &a, const TMatrixFSym &b) { return TMatrixF(a, TMatrixFBase::kMult, b); }
TMatrixF operator*(const TMatrixFSym &a, const TMatrixF &b) { return TMatrixF(a, TMatrixFBase::kMult, b); }
TMatrixF operator*(const TMatrixFSym &a, const TMatrixFSym &b) { return TMatrixF(a, TMatrixFBase::kMult, b); }

// As an overloaded operator this does not short-circuit: both operands are evaluated before the
// call, unlike the built-in &&. The same holds for || below.
TMatrixF operator&&(const TMatrixF &a, const TMatrixF &b) {
  return K::And(a, b, "operator&&(const TMatrixF&,const TMatrixF&)");
}
TMatrixF operator||(const TMatrixF &a, const TMatrixF &b) {
  return K::Or(a, b, "operator||(const TMatrixF&,const TMatrixF&)");
}
TMatrixF operator>(const TMatrixF &a, const TMatrixF &b) {
  return K::Greater(a, b, "operator>(const TMatrixF&,const TMatrixF&)");
}
TMatrixF operator>=(const TMatrixF &a, const TMatrixF &b) {
  return K::GreaterEq(a, b, "operator>=(const TMatrixF&,const TMatrixF&)");
}
TMatrixF operator<=(const TMatrixF &a, const TMatrixF &b) {
  return K::LessEq(a, b, "operator<=(const TMatrixF&,const TMatrixF&)");
}
TMatrixF operator<(const TMatrixF &a, const TMatrixF &b) {
  return K::Less(a, b, "operator<(const TMatrixF&,const TMatrixF&)");
}
TMatrixF operator!=(const TMatrixF &a, const TMatrixF &b) {
  return K::NotEq(a, b, "operator!=(const TMatrixF&,const TMatrixF&)");
}

// In the mixed relations x comes from the general matrix and y from the symmetric one. Anything
// other than zero counts as true, including negative values and NaN.
TMatrixF operator&&(const TMatrixF &a, const TMatrixFSym &b) {
  return KS::Relate(a, b, "operator&&(const TMatrixF&,const TMatrixFSym&)",
                    [](float x, float y) { return x != 0 && y != 0; });
}
TMatrixF operator||(const TMatrixF &a, const TMatrixFSym &b) {
  return KS::Relate(a, b, "operator||(const TMatrixF&,const TMatrixFSym&)",
                    [](float x, float y) { return x != 0 || y != 0; });
}
// The ordering tests are false when either element is NaN, while the != further down is true for
// it. So <= cannot be replaced by a negated >.
TMatrixF operator>(const TMatrixF &a, const TMatrixFSym &b) {
  return KS::Relate(a, b, "operator>(const TMatrixF&,const TMatrixFSym&)",
                    [](float x, float y) { return x > y; });
}
TMatrixF operator>=(const TMatrixF &a, const TMatrixFSym &b) {
  return KS::Relate(a, b, "operator>=(const TMatrixF&,const TMatrixFSym&)",
                    [](float x, float y) { return x >= y; });
}
TMatrixF operator<=(const TMatrixF &a, const TMatrixFSym &b) {
  return KS::Relate(a, b, "operator<=(const TMatrixF&,const TMatrixFSym&)",
                    [](float x, float y) { return x <= y; });
}
TMatrixF operator<(const TMatrixF &a, const TMatrixFSym &b) {
  return KS::Relate(a, b, "operator<(const TMatrixF&,const TMatrixFSym&)",
                    [](float x, float y) { return x < y; });
}
TMatrixF operator!=(const TMatrixF &a, const TMatrixFSym &b) {
  return KS::Relate(a, b, "operator!=(const TMatrixF&,const TMatrixFSym&)",
                    [](float x, float y) { return x != y; });
}
// With the symmetric operand first, the mirrored relation of the general-first form.
TMatrixF operator&&(const TMatrixFSym &a, const TMatrixF &b) { return b && a; }
TMatrixF operator||(const TMatrixFSym &a, const TMatrixF &b) { return b || a; }
TMatrixF operator!=(const TMatrixFSym &a, const TMatrixF &b) { return b != a; }
// Ordering relations must be mirrored, not just swapped: 3 > 2 becomes 2 < 3, and >= becomes <=.
// The label passed to the kernel is then that of the general-first operator, so a problem in sym >
// general is reported under operator<.
TMatrixF operator>(const TMatrixFSym &a, const TMatrixF &b) { return b < a; }
TMatrixF operator>=(const TMatrixFSym &a, const TMatrixF &b) { return b <= a; }
TMatrixF operator<=(const TMatrixFSym &a, const TMatrixF &b) { return b >= a; }
TMatrixF operator<(const TMatrixFSym &a, const TMatrixF &b) { return b > a; }

// The target is changed in place and returned by reference, so calls can be nested. Here and in
// the helpers below, the source is const and only the target is updated.
TMatrixF &Add(TMatrixF &target, float scalar, const TMatrixF &source) {
  return K::Add(target, scalar, source, "Add(TMatrixF &,float,const TMatrixF &)");
}
TMatrixF &Add(TMatrixF &target, float scalar, const TMatrixFSym &source) {
  return KS::Add(target, scalar, source, "Add(TMatrixF &,float,const TMatrixFSym &)");
}
TMatrixF &ElementMult(TMatrixF &target, const TMatrixF &source) {
  return K::ElementMult(target, source, "ElementMult(TMatrixF &,const TMatrixF &)");
}
TMatrixF &ElementMult(TMatrixF &target, const TMatrixFSym &source) {
  return KS::ElementMult(target, source, "ElementMult(TMatrixF &,const TMatrixFSym &)");
}
TMatrixF &ElementDiv(TMatrixF &target, const TMatrixF &source) {
  return K::ElementDiv(target, source, "ElementDiv(TMatrixF &,const TMatrixF &)");
}
TMatrixF &ElementDiv(TMatrixF &target, const TMatrixFSym &source) {
  return KS::ElementDiv(target, source, "ElementDiv(TMatrixF &,const TMatrixFSym &)");
}
