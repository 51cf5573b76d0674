/*
 * Declares a matrix whose shape and index bounds live in the base class, while this class holds
 * the elements, laid out row by row behind fMatrixArray. Element access is inline and checked
 * here, and the heavier work is handed to kernel templates that are friends so they can reach the
 * storage directly. Indices run from the lower bounds, which need not be 0. The row and column
 * view types are only forward-declared, and the utilities header is included last because it needs
 * the complete class.
 */
#pragma once
// The general dense single-precision matrix. Its own element loops run in
// float; LU inversion, determinants and eigen-analysis go through a temporary
// double matrix. Up to 25 elements live inside the object.

#include "matrixkit/TMatrixFBase.h"
#include "matrixkit/detail/Scratch.h"

// Declarations are enough here, since these types appear only as references, parameters or return
// types of functions that are not defined inside the class.
class TMatrixFRow_const;
class TMatrixFRow;
class TMatrixFColumn_const;
class TMatrixFDiag_const;
class TVectorF;
class TMatrixFSym;
class TMatrixFLazy;
class TMatrixD;

namespace matrixkit::detail {
// Declared ahead of the class so that the friend declarations inside it can name these templates
// in their own namespace.
template <class M, class E> struct DenseStorage;
template <class M, class E> struct DenseKernels;
} // namespace matrixkit::detail

// Because fMatrixArray can refer to a buffer within the object itself, the object must not be
// copied byte by byte. The copy constructor, assignments and destructor are therefore written out.
// They also suppress the implicit move operations, so an rvalue of this type is copied unless the
// compiler elides it.
class TMatrixF : public TMatrixFBase {
public:
  // A 5 by 5 matrix still fits with 25 elements, while 5 by 6 needs 30 and does not.
  static constexpr int kSizeMax = 25; // elements kept inside the object

  // Sets only the element pointer. The contents of fDataStack stay indeterminate, so nothing may
  // be read before the matrix has been given a shape.
  TMatrixF() : fMatrixArray(nullptr) {}
  // Three integers select this form, not the one with bounds: TMatrixF(1, 3, 1) is a 1 by 3 matrix
  // with tolerance 1. Four integers mean bounds.
  TMatrixF(int nrows, int ncols, float tol = kDefaultTol, bool fixTol = false);
  TMatrixF(int row_lwb, int row_upb, int col_lwb, int col_upb);
  TMatrixF(int nrows, int ncols, const float *data, const char *option = "");
  TMatrixF(int row_lwb, int row_upb, int col_lwb, int col_upb, const float *data, const char *option = "");
  TMatrixF(const TMatrixF &another);
  // Elements narrowed to float.
  TMatrixF(const TMatrixD &another);
  TMatrixF(EMatrixCreatorsOp1 op, const TMatrixF &prototype);
  TMatrixF(const TMatrixF &a, EMatrixCreatorsOp2 op, const TMatrixF &b);
  // With a symmetric operand.
  TMatrixF(const TMatrixFSym &a);
  // Filled by a lazy matrix (defined with the lazy matrices).
  TMatrixF(const TMatrixFLazy &lazy);
  // The argument order is the operand order, which matters for products: a always stands on the
  // left and b on the right.
  TMatrixF(const TMatrixF &a, EMatrixCreatorsOp2 op, const TMatrixFSym &b);
  TMatrixF(const TMatrixFSym &a, EMatrixCreatorsOp2 op, const TMatrixF &b);
  TMatrixF(const TMatrixFSym &a, EMatrixCreatorsOp2 op, const TMatrixFSym &b);
  ~TMatrixF() override;

  // Default arguments follow the static type of the call, not the override that runs, so changing
  // them here does not affect calls made through the base class.
  void Allocate(int nrows, int ncols, int row_lwb = 0, int col_lwb = 0, int init = 0,
                int nr_nonzeros = -1) override;
  const float *GetMatrixArray() const final { return fMatrixArray; }
  float *GetMatrixArray() final { return fMatrixArray; }
  // Dense elements are found by position alone, so there are no index arrays. Code that works
  // through the base class has to expect nullptr here.
  const int *GetRowIndexArray() const override { return nullptr; }
  int *GetRowIndexArray() override { return nullptr; }
  const int *GetColIndexArray() const override { return nullptr; }
  int *GetColIndexArray() override { return nullptr; }
  TMatrixFBase &SetRowIndexArray(int *data) override;
  TMatrixFBase &SetColIndexArray(int *data) override;
  TMatrixFBase &Clear(const char *option = "") override;

  float *New_m(int size);
  void Delete_m(int size, float *&m);
  int Memcpy_m(float *newp, const float *oldp, int copySize, int newSize, int oldSize);

  TMatrixF &Use(int row_lwb, int row_upb, int col_lwb, int col_upb, float *data);
  // Turns counts into inclusive bounds starting at 0: 3 rows and 4 columns become 0 to 2 and 0 to
  // 3.
  TMatrixF &Use(int nrows, int ncols, float *data) { return Use(0, nrows - 1, 0, ncols - 1, data); }
  TMatrixF &Use(TMatrixF &a);

  // The return type is narrowed from the base's reference, so calls can be chained without a cast.
  TMatrixF &ResizeTo(int nrows, int ncols, int nr_nonzeros = -1) override;
  TMatrixF &ResizeTo(int row_lwb, int row_upb, int col_lwb, int col_upb, int nr_nonzeros = -1) override;
  TMatrixF &ResizeTo(const TMatrixF &m);

  TMatrixFBase &GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, TMatrixFBase &target,
                       const char *option = "") const override;
  TMatrixF GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, const char *option = "") const;
  TMatrixF &SetSub(int row_lwb, int col_lwb, const TMatrixFBase &source) override;

  TMatrixF &operator=(const TMatrixF &source);
  TMatrixF &operator=(const TMatrixD &source);
  TMatrixF &operator=(const TMatrixFSym &source);
  TMatrixF &operator=(float val);
  TMatrixF &operator=(const TMatrixFLazy &lazy);

  // Products; a non-zero `constr` gives this matrix the result's shape first.
  void AMultB(const TMatrixF &a, const TMatrixF &b, int constr);
  void AtMultB(const TMatrixF &a, const TMatrixF &b, int constr);
  void AMultBt(const TMatrixF &a, const TMatrixF &b, int constr);
  // Passes 0, so this matrix must already have the result's shape: a 2 by 3 times a 3 by 4 needs a
  // 2 by 4 target.
  void Mult(const TMatrixF &a, const TMatrixF &b) { AMultB(a, b, 0); }
  // A symmetric operand is read from its upper triangle; the product is
  // added to what the target holds.
  void AMultB(const TMatrixF &a, const TMatrixFSym &b, int constr);
  void AMultB(const TMatrixFSym &a, const TMatrixF &b, int constr);
  void AMultB(const TMatrixFSym &a, const TMatrixFSym &b, int constr);
  void AtMultB(const TMatrixF &a, const TMatrixFSym &b, int constr);
  void AtMultB(const TMatrixFSym &a, const TMatrixF &b, int constr);
  void AtMultB(const TMatrixFSym &a, const TMatrixFSym &b, int constr);
  void AMultBt(const TMatrixFSym &a, const TMatrixF &b, int constr);
  void AMultBt(const TMatrixF &a, const TMatrixFSym &b, int constr);
  void AMultBt(const TMatrixFSym &a, const TMatrixFSym &b, int constr);
  // With a symmetric operand the product accumulates, so the target has to be cleared first if
  // only the product is wanted. A second identical call adds it again.
  void Mult(const TMatrixF &a, const TMatrixFSym &b) { AMultB(a, b, 0); }
  void Mult(const TMatrixFSym &a, const TMatrixF &b) { AMultB(a, b, 0); }

  TMatrixF &operator+=(float val);
  TMatrixF &operator-=(float val);
  TMatrixF &operator*=(float val);
  TMatrixF &operator+=(const TMatrixF &source);
  TMatrixF &operator-=(const TMatrixF &source);
  TMatrixF &operator*=(const TMatrixF &source);
  TMatrixF &operator*=(const TMatrixFSym &source);
  TMatrixF &operator+=(const TMatrixFSym &source);
  TMatrixF &operator-=(const TMatrixFSym &source);
  TMatrixF &operator*=(const TMatrixFDiag_const &diag);
  TMatrixF &operator/=(const TMatrixFDiag_const &diag);
  TMatrixF &operator*=(const TMatrixFColumn_const &col);
  TMatrixF &operator/=(const TMatrixFColumn_const &col);
  TMatrixF &operator*=(const TMatrixFRow_const &row);
  TMatrixF &operator/=(const TMatrixFRow_const &row);

  TMatrixF &Rank1Update(const TVectorF &v, float alpha);
  TMatrixF &Rank1Update(const TVectorF &v1, const TVectorF &v2, float alpha);
  TMatrixF &NormByColumn(const TVectorF &v, const char *option);
  TMatrixF &NormByRow(const TVectorF &v, const char *option);

  // The determinant is optional; leave the argument out when only the inverse is needed. The
  // matrix is overwritten by its inverse, so keep a copy if the original is still wanted.
  TMatrixF &Invert(double *det = nullptr);
  TMatrixF &InvertFast(double *det = nullptr);
  TMatrixF &Transpose(const TMatrixF &source);
  // Transposes this matrix itself and returns it, not a transposed copy. Calling it twice restores
  // the original layout.
  TMatrixF &T() { return Transpose(*this); }
  double Determinant() const override;
  void Determinant(double &d1, double &d2) const override;
  // The eigenvectors as columns; `eigenValues` receives the real parts of the eigenvalues.
  TMatrixF EigenVectors(TVectorF &eigenValues) const;

  float operator()(int rown, int coln) const override;
  float &operator()(int rown, int coln) override;
  // Only declared here because the row types are still incomplete at this point. The bodies have
  // to follow their definitions.
  inline TMatrixFRow_const operator[](int rown) const;
  inline TMatrixFRow operator[](int rown);

protected:
  float fDataStack[kSizeMax];
  // Start of the elements in use. Go through this pointer, not fDataStack, because larger matrices
  // do not live in the inline buffer.
  float *fMatrixArray;

private:
  template <class, class> friend struct matrixkit::detail::DenseStorage;
  template <class, class> friend struct matrixkit::detail::DenseKernels;
  // The attributes keep these error paths out of line and mark them as unlikely, so the code that
  // calls them stays compact.
  void BadShape(int no_rows, int no_cols) __attribute__((cold, noinline));
  void NotCompatible() __attribute__((cold, noinline));
};

// Free operators: new matrices by value, or in-place element-wise updates.
TMatrixF operator+(const TMatrixF &a, const TMatrixF &b);
TMatrixF operator+(const TMatrixF &a, const TMatrixFSym &b);
TMatrixF operator+(const TMatrixFSym &a, const TMatrixF &b);
TMatrixF operator+(const TMatrixF &a, float val);
TMatrixF operator+(float val, const TMatrixF &a);
TMatrixF operator-(const TMatrixF &a, const TMatrixF &b);
TMatrixF operator-(const TMatrixF &a, const TMatrixFSym &b);
TMatrixF operator-(const TMatrixFSym &a, const TMatrixF &b);
TMatrixF operator-(const TMatrixF &a, float val);
TMatrixF operator-(float val, const TMatrixF &a);
TMatrixF operator*(float val, const TMatrixF &a);
TMatrixF operator*(const TMatrixF &a, float val);
TMatrixF operator*(const TMatrixF &a, const TMatrixF &b);
TMatrixF operator*(const TMatrixF &a, const TMatrixFSym &b);
TMatrixF operator*(const TMatrixFSym &a, const TMatrixF &b);
// Returns a general matrix because the product of two symmetric ones need not be symmetric: rows
// (0,1),(1,0) times rows (1,0),(0,2) give rows (0,2),(1,0).
TMatrixF operator*(const TMatrixFSym &a, const TMatrixFSym &b);
TMatrixF operator&&(const TMatrixF &a, const TMatrixF &b);
TMatrixF operator&&(const TMatrixF &a, const TMatrixFSym &b);
TMatrixF operator&&(const TMatrixFSym &a, const TMatrixF &b);
TMatrixF operator||(const TMatrixF &a, const TMatrixF &b);
TMatrixF operator||(const TMatrixF &a, const TMatrixFSym &b);
TMatrixF operator||(const TMatrixFSym &a, const TMatrixF &b);
TMatrixF operator>(const TMatrixF &a, const TMatrixF &b);
TMatrixF operator>(const TMatrixF &a, const TMatrixFSym &b);
TMatrixF operator>(const TMatrixFSym &a, const TMatrixF &b);
TMatrixF operator>=(const TMatrixF &a, const TMatrixF &b);
TMatrixF operator>=(const TMatrixF &a, const TMatrixFSym &b);
TMatrixF operator>=(const TMatrixFSym &a, const TMatrixF &b);
TMatrixF operator<=(const TMatrixF &a, const TMatrixF &b);
TMatrixF operator<=(const TMatrixF &a, const TMatrixFSym &b);
TMatrixF operator<=(const TMatrixFSym &a, const TMatrixF &b);
TMatrixF operator<(const TMatrixF &a, const TMatrixF &b);
TMatrixF operator<(const TMatrixF &a, const TMatrixFSym &b);
TMatrixF operator<(const TMatrixFSym &a, const TMatrixF &b);
TMatrixF operator!=(const TMatrixF &a, const TMatrixF &b);
TMatrixF operator!=(const TMatrixF &a, const TMatrixFSym &b);
TMatrixF operator!=(const TMatrixFSym &a, const TMatrixF &b);
// Unlike the operators above, these return a reference to the target they were given, so the
// result lives only as long as that target.
TMatrixF &Add(TMatrixF &target, float scalar, const TMatrixF &source);
TMatrixF &Add(TMatrixF &target, float scalar, const TMatrixFSym &source);
TMatrixF &ElementMult(TMatrixF &target, const TMatrixF &source);
TMatrixF &ElementMult(TMatrixF &target, const TMatrixFSym &source);
TMatrixF &ElementDiv(TMatrixF &target, const TMatrixF &source);
TMatrixF &ElementDiv(TMatrixF &target, const TMatrixFSym &source);

// One check covers validity and both index ranges (an unsigned compare each).
inline float TMatrixF::operator()(int rown, int coln) const {
  // An index below the lower bound wraps to a huge value: with fRowLwb 1, row 0 gives 4294967295
  // for a 32-bit unsigned, which fails the comparison with fNrows. No separate test for negative
  // offsets is needed.
  const unsigned arown = static_cast<unsigned>(rown - fRowLwb);
  const unsigned acoln = static_cast<unsigned>(coln - fColLwb);
  if (!MK_ASSERT(IsValid() && arown < static_cast<unsigned>(fNrows) && acoln < static_cast<unsigned>(fNcols)))
    return 0;
  // Row-major offset. With bounds 1 to 2 and 1 to 3, element (2,3) has offsets 1 and 2 and is
  // found at 1 * 3 + 2 = 5, the last of six.
  return fMatrixArray[arown * fNcols + acoln];
}

// A failed check has to return some reference, so it hands out a scratch value instead of an
// element. Writing through it does not change the matrix, and the value should not be read back as
// data.
inline float &TMatrixF::operator()(int rown, int coln) {
  const unsigned arown = static_cast<unsigned>(rown - fRowLwb);
  const unsigned acoln = static_cast<unsigned>(coln - fColLwb);
  if (!MK_ASSERT(IsValid() && arown < static_cast<unsigned>(fNrows) && acoln < static_cast<unsigned>(fNcols)))
    return matrixkit::detail::Scratch<float>();
  return fMatrixArray[arown * fNcols + acoln];
}

#include "matrixkit/TMatrixFUtils.h"
