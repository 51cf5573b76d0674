/*
 * Offers the symmetric matrix as a TMatrixDBase, with inline element access and the free operators
 * that combine it with scalars, vectors, general matrices and its own kind. A matrix gets its
 * storage from a constructor, Allocate or a resize, or works on a caller's array through Use;
 * element access then goes through one pointer, whichever storage is behind it. Indexes are given
 * in the matrix's own row and column range, and the lower bounds are subtracted on access.
 * Operators on symmetric operands return symmetric matrices, and mixing in a general matrix gives
 * a general one.
 */
#pragma once
// The symmetric dense double matrix. It keeps the full square (row-major, both
// triangles) and stays symmetric because its own operations visit the upper
// triangle and write every result at (i, j) and (j, i). Up to 25 elements
// live inside the object, so the 3x3 tensors of the per-voxel code never
// touch the heap.

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"

class TMatrixDSymLazy;
class TMatrixFSym;

namespace matrixkit::detail {
// Declared only so that the class can name these templates as friends; their definitions are not
// needed to use the matrix.
template <class M, class E> struct DenseStorage;
template <class M, class E> struct DenseKernels;
template <class Matrix, class Element> struct SymKernels;
} // namespace matrixkit::detail

class TMatrixDSym : public TMatrixDBase {
public:
  // Room for a full square up to 5x5, since 5 * 5 = 25; a 6x6 matrix needs 36 elements and exceeds
  // it. Raising the limit enlarges every object, empty ones included, by one double per element.
  static constexpr int kSizeMax = 25; // elements kept inside the object

  TMatrixDSym() : fMatrixArray(nullptr) {}
  // Explicit, so that a plain integer is not silently converted to a matrix of that order.
  explicit TMatrixDSym(int no_rows);
  TMatrixDSym(int row_lwb, int row_upb);
  TMatrixDSym(int no_rows, const double *data, const char *option = "");
  TMatrixDSym(int row_lwb, int row_upb, const double *data, const char *option = "");
  // A member-by-member copy would not do: for a small matrix the pointer would still refer to the
  // buffer inside the source object.
  TMatrixDSym(const TMatrixDSym &a);
  // Each element widened to double; the tolerance comes along.
  TMatrixDSym(const TMatrixFSym &a);
  // Filled by a lazy matrix (defined with the lazy matrices).
  TMatrixDSym(const TMatrixDSymLazy &lazy);
  TMatrixDSym(EMatrixCreatorsOp1 op, const TMatrixDSym &a);
  TMatrixDSym(EMatrixCreatorsOp1 op, const TMatrixD &a);
  TMatrixDSym(const TMatrixDSym &a, EMatrixCreatorsOp2 op, const TMatrixDSym &b);
  ~TMatrixDSym() override;

  void Allocate(int no_rows, int no_cols, int row_lwb = 0, int col_lwb = 0, int init = 0,
                int nr_nonzeros = -1) override;
  const double *GetMatrixArray() const final { return fMatrixArray; }
  double *GetMatrixArray() final { return fMatrixArray; }
  // Dense storage keeps no row or column index, so code working through TMatrixDBase must expect
  // null from these getters.
  const int *GetRowIndexArray() const override { return nullptr; }
  int *GetRowIndexArray() override { return nullptr; }
  const int *GetColIndexArray() const override { return nullptr; }
  int *GetColIndexArray() override { return nullptr; }
  TMatrixDBase &SetRowIndexArray(int *data) override;
  TMatrixDBase &SetColIndexArray(int *data) override;
  TMatrixDBase &Clear(const char *option = "") override;
  // Answered from the type alone; no elements are compared.
  bool IsSymmetric() const override { return true; }

  double *New_m(int size);
  void Delete_m(int size, double *&m);
  int Memcpy_m(double *newp, const double *oldp, int copySize, int newSize, int oldSize);

  // Works on the caller's array instead of a copy, so data must hold the full square and stay
  // alive while in use. Bounds are inclusive: rows 1 to 3 need 9 doubles.
  TMatrixDSym &Use(int row_lwb, int row_upb, double *data);
  TMatrixDSym &Use(int no_rows, double *data) { return Use(0, no_rows - 1, data); }
  // Both matrices then share one array: a write through either shows in the other, and a must
  // outlive this use, the more so when its elements lie inside the object.
  TMatrixDSym &Use(TMatrixDSym &a) { return Use(a.GetRowLwb(), a.GetRowUpb(), a.GetMatrixArray()); }

  // The overrides narrow the return type to TMatrixDSym, so chained calls keep access to the
  // symmetric interface.
  TMatrixDSym &Shift(int row_shift, int col_shift) override;
  TMatrixDSym &ResizeTo(int nrows, int ncols, int nr_nonzeros = -1) override;
  TMatrixDSym &ResizeTo(int row_lwb, int row_upb, int col_lwb, int col_upb, int nr_nonzeros = -1) override;
  TMatrixDSym &ResizeTo(const TMatrixDSym &a) {
    return ResizeTo(a.GetRowLwb(), a.GetRowUpb(), a.GetColLwb(), a.GetColUpb(), -1);
  }

  TMatrixDSym &GetSub(int row_lwb, int row_upb, TMatrixDSym &target, const char *option = "S") const;
  TMatrixDBase &GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, TMatrixDBase &target,
                       const char *option = "S") const override;
  TMatrixDSym GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, const char *option = "S") const;
  TMatrixDSym &SetSub(int row_lwb, const TMatrixDBase &source);
  TMatrixDSym &SetSub(int row_lwb, int col_lwb, const TMatrixDBase &source) override;

  TMatrixDSym &operator=(const TMatrixDSym &a);
  TMatrixDSym &operator=(const TMatrixFSym &a);
  TMatrixDSym &operator=(double val);
  TMatrixDSym &operator=(const TMatrixDSymLazy &lazy);

  double operator()(int rown, int coln) const override;
  double &operator()(int rown, int coln) override;
  inline TMatrixDRow_const operator[](int rown) const;
  inline TMatrixDRow operator[](int rown);

  // Arithmetic.
  TMatrixDSym &Transpose(const TMatrixDSym &source);
  // Source and target are the same object here, so Transpose must cope with reading and writing
  // one array.
  TMatrixDSym &T() { return Transpose(*this); }
  void AtMultA(const TMatrixD &a, int constr = 1);
  void AtMultA(const TMatrixDSym &a, int constr = 1);
  // A symmetric a is its own transpose, so a * a and a^T * a are the same product.
  void AMultA(const TMatrixDSym &a, int constr = 1) { AtMultA(a, constr); }
  TMatrixDSym &Invert(double *det = nullptr);
  TMatrixDSym &InvertFast(double *det = nullptr);
  double Determinant() const override;
  void Determinant(double &d1, double &d2) const override;
  TMatrixDSym &Rank1Update(const TVectorD &v, double alpha = 1.0);
  TMatrixDSym &Similarity(const TMatrixD &b);
  TMatrixDSym &Similarity(const TMatrixDSym &b);
  TMatrixDSym &SimilarityT(const TMatrixD &b);

  TMatrixDSym &operator+=(double val);
  TMatrixDSym &operator-=(double val);
  TMatrixDSym &operator*=(double val);
  TMatrixDSym &operator+=(const TMatrixDSym &source);
  TMatrixDSym &operator-=(const TMatrixDSym &source);

  TMatrixDSym &Apply(const TElementActionD &action) override;
  TMatrixDSym &Apply(const TElementPosActionD &action) override;
  TMatrixDSym &Randomize(double alpha, double beta, double &seed) override;
  virtual TMatrixDSym &RandomizePD(double alpha, double beta, double &seed);

  // The eigenvectors as columns; `eigenValues` receives the eigenvalues, largest first.
  TMatrixD EigenVectors(TVectorD &eigenValues) const;

protected:
  // When this buffer is in use, fMatrixArray points into the object itself, so copying or swapping
  // the raw bytes of a matrix would leave the pointer aimed at the wrong object.
  double fDataStack[kSizeMax];
  // Null in a default-constructed matrix. It does not by itself say who owns the elements, so
  // release them through the class's own methods.
  double *fMatrixArray;

private:
  // The kernels implement most methods and need direct access to the protected buffer and pointer.
  template <class, class> friend struct matrixkit::detail::SymKernels;
  template <class, class> friend struct matrixkit::detail::DenseStorage;
  template <class, class> friend struct matrixkit::detail::DenseKernels;
};

// m[i][j] first builds a row view and then indexes it, whereas m(i, j) goes straight to the array.
inline TMatrixDRow_const TMatrixDSym::operator[](int rown) const { return TMatrixDRow_const(*this, rown); }
inline TMatrixDRow TMatrixDSym::operator[](int rown) { return TMatrixDRow(*this, rown); }

// Lower bounds are subtracted before the row-major offset is formed: with rows and columns 1 to 3,
// (2, 3) becomes (1, 2) and reads position 1 * 3 + 2 = 5. An invalid matrix or an index out of
// range yields 0.
inline double TMatrixDSym::operator()(int rown, int coln) const {
  if (!MK_ASSERT(IsValid()))
    return 0;
  const int arown = rown - fRowLwb;
  const int acoln = coln - fColLwb;
  if (!MK_ASSERT(arown < fNrows && arown >= 0) || !MK_ASSERT(acoln < fNcols && acoln >= 0))
    return 0;
  return fMatrixArray[arown * fNcols + acoln];
}

// A reference must refer to something, so a bad index or invalid matrix returns a scratch variable
// and a write to it never reaches the elements. A valid write changes one position only: to keep
// the matrix symmetric, m(0, 1) = 5 needs m(1, 0) = 5 as well.
inline double &TMatrixDSym::operator()(int rown, int coln) {
  if (!MK_ASSERT(IsValid()))
    return matrixkit::detail::Scratch<double>();
  const int arown = rown - fRowLwb;
  const int acoln = coln - fColLwb;
  if (!MK_ASSERT(arown < fNrows && arown >= 0) || !MK_ASSERT(acoln < fNcols && acoln >= 0))
    return matrixkit::detail::Scratch<double>();
  return fMatrixArray[arown * fNcols + acoln];
}

// Free operators on two symmetric operands; results are symmetric matrices.
bool operator==(const TMatrixDSym &a, const TMatrixDSym &b);
TMatrixDSym operator+(const TMatrixDSym &a, const TMatrixDSym &b);
TMatrixDSym operator+(const TMatrixDSym &a, double val);
TMatrixDSym operator+(double val, const TMatrixDSym &a);
TMatrixDSym operator-(const TMatrixDSym &a, const TMatrixDSym &b);
TMatrixDSym operator-(const TMatrixDSym &a, double val);
TMatrixDSym operator-(double val, const TMatrixDSym &a);
TMatrixDSym operator*(const TMatrixDSym &a, double val);
TMatrixDSym operator*(double val, const TMatrixDSym &a);
// Overloaded && and || evaluate both operands, unlike the built-in ones. These and the comparisons
// below return a matrix rather than a bool, so the result cannot serve directly as a condition.
TMatrixDSym operator&&(const TMatrixDSym &a, const TMatrixDSym &b);
TMatrixDSym operator||(const TMatrixDSym &a, const TMatrixDSym &b);
TMatrixDSym operator>(const TMatrixDSym &a, const TMatrixDSym &b);
TMatrixDSym operator>=(const TMatrixDSym &a, const TMatrixDSym &b);
TMatrixDSym operator<=(const TMatrixDSym &a, const TMatrixDSym &b);
TMatrixDSym operator<(const TMatrixDSym &a, const TMatrixDSym &b);
// The target is both an input and the result; it is changed in place and returned so that calls
// can be chained.
TMatrixDSym &Add(TMatrixDSym &target, double scalar, const TMatrixDSym &source);
TMatrixDSym &ElementMult(TMatrixDSym &target, const TMatrixDSym &source);
TMatrixDSym &ElementDiv(TMatrixDSym &target, const TMatrixDSym &source);

// Mixed with general matrices: the symmetric operand is read from its upper
// triangle; results are general matrices.
TMatrixD operator+(const TMatrixD &a, const TMatrixDSym &b);
TMatrixD operator+(const TMatrixDSym &a, const TMatrixD &b);
TMatrixD operator-(const TMatrixD &a, const TMatrixDSym &b);
TMatrixD operator-(const TMatrixDSym &a, const TMatrixD &b);
TMatrixD operator*(const TMatrixD &a, const TMatrixDSym &b);
TMatrixD operator*(const TMatrixDSym &a, const TMatrixD &b);
TMatrixD operator*(const TMatrixDSym &a, const TMatrixDSym &b);
TMatrixD operator&&(const TMatrixD &a, const TMatrixDSym &b);
TMatrixD operator||(const TMatrixD &a, const TMatrixDSym &b);
TMatrixD operator>(const TMatrixD &a, const TMatrixDSym &b);
TMatrixD operator>=(const TMatrixD &a, const TMatrixDSym &b);
TMatrixD operator<=(const TMatrixD &a, const TMatrixDSym &b);
TMatrixD operator<(const TMatrixD &a, const TMatrixDSym &b);
TMatrixD operator!=(const TMatrixD &a, const TMatrixDSym &b);
TMatrixD operator&&(const TMatrixDSym &a, const TMatrixD &b);
TMatrixD operator||(const TMatrixDSym &a, const TMatrixD &b);
TMatrixD operator>(const TMatrixDSym &a, const TMatrixD &b);
TMatrixD operator>=(const TMatrixDSym &a, const TMatrixD &b);
TMatrixD operator<=(const TMatrixDSym &a, const TMatrixD &b);
TMatrixD operator<(const TMatrixDSym &a, const TMatrixD &b);
TMatrixD operator!=(const TMatrixDSym &a, const TMatrixD &b);
TMatrixD &Add(TMatrixD &target, double scalar, const TMatrixDSym &source);
TMatrixD &ElementMult(TMatrixD &target, const TMatrixDSym &source);
TMatrixD &ElementDiv(TMatrixD &target, const TMatrixDSym &source);

// Matrix times vector: a copy of v multiplied from the left by a.
TVectorD operator*(const TMatrixDSym &a, const TVectorD &v);
