/*
 * Gives users a matrix that is indexed like a full one, while its operations keep the two
 * triangles equal. All element access goes through fMatrixArray, which may point into the object
 * itself. Many overrides narrow the return type to TMatrixFSym &, so chained calls keep the
 * symmetric interface. Access by (row, column) checks validity and bounds, while [] builds a row
 * object. Writes through a reference or the raw array bypass the mirroring, so there the caller
 * has to keep the symmetry.
 */
#pragma once
// The symmetric dense single-precision matrix: the float twin of TMatrixDSym.
// It keeps the full square (row-major, both triangles) and stays symmetric
// because its own operations visit the upper triangle and write every result
// at (i, j) and (j, i). Up to 25 elements live inside the object. Sums and
// products run in float; determinants, the general inversion and the
// eigen-analysis go through a temporary TMatrixDSym.

#include "matrixkit/TMatrixF.h"
#include "matrixkit/TVectorF.h"

class TMatrixDSym;
class TMatrixFSymLazy;

namespace matrixkit::detail {
// Declared here so that the friend declarations in the class can name the kernels without their
// headers.
template <class M, class E> struct DenseStorage;
template <class M, class E> struct DenseKernels;
template <class Matrix, class Element> struct SymKernels;
} // namespace matrixkit::detail

class TMatrixFSym : public TMatrixFBase {
public:
  static constexpr int kSizeMax = 25; // elements kept inside the object

  TMatrixFSym() : fMatrixArray(nullptr) {}
  // Explicit, so a plain int does not turn into a matrix where a TMatrixFSym is expected. The
  // conversion from TMatrixDSym is implicit.
  explicit TMatrixFSym(int no_rows);
  TMatrixFSym(int row_lwb, int row_upb);
  TMatrixFSym(int no_rows, const float *data, const char *option = "");
  TMatrixFSym(int row_lwb, int row_upb, const float *data, const char *option = "");
  TMatrixFSym(const TMatrixFSym &a);
  // Each element rounded to float.
  TMatrixFSym(const TMatrixDSym &a);
  // Filled by a lazy matrix (defined with the lazy matrices).
  TMatrixFSym(const TMatrixFSymLazy &lazy);
  TMatrixFSym(EMatrixCreatorsOp1 op, const TMatrixFSym &a);
  TMatrixFSym(EMatrixCreatorsOp1 op, const TMatrixF &a);
  TMatrixFSym(const TMatrixFSym &a, EMatrixCreatorsOp2 op, const TMatrixFSym &b);
  ~TMatrixFSym() override;

  void Allocate(int no_rows, int no_cols, int row_lwb = 0, int col_lwb = 0, int init = 0,
                int nr_nonzeros = -1) override;
  // For a small matrix the pointer aims into the object, so it must not be kept beyond the
  // matrix's life. It is null while there is no storage.
  const float *GetMatrixArray() const final { return fMatrixArray; }
  float *GetMatrixArray() final { return fMatrixArray; }
  const int *GetRowIndexArray() const override { return nullptr; }
  int *GetRowIndexArray() override { return nullptr; }
  const int *GetColIndexArray() const override { return nullptr; }
  int *GetColIndexArray() override { return nullptr; }
  TMatrixFBase &SetRowIndexArray(int *data) override;
  TMatrixFBase &SetColIndexArray(int *data) override;
  // Stores the array, then reports when it is not symmetric.
  TMatrixFBase &SetMatrixArray(const float *data, const char *option = "") override;
  TMatrixFBase &Clear(const char *option = "") override;
  // Answers from the class's rule without reading an element, so it does not notice a value
  // written on one side only. CheckSymmetric is the test that compares elements.
  bool IsSymmetric() const override { return true; }

  float *New_m(int size);
  void Delete_m(int size, float *&m);
  int Memcpy_m(float *newp, const float *oldp, int copySize, int newSize, int oldSize);

  TMatrixFSym &Use(int row_lwb, int row_upb, float *data);
  // The upper bound is inclusive, so 4 rows become the range 0..3.
  TMatrixFSym &Use(int no_rows, float *data) { return Use(0, no_rows - 1, data); }
  // Takes a as non-const because its writable element array is handed over.
  TMatrixFSym &Use(TMatrixFSym &a) { return Use(a.GetRowLwb(), a.GetRowUpb(), a.GetMatrixArray()); }

  TMatrixFSym &Shift(int row_shift, int col_shift) override;
  TMatrixFSym &ResizeTo(int nrows, int ncols, int nr_nonzeros = -1) override;
  TMatrixFSym &ResizeTo(int row_lwb, int row_upb, int col_lwb, int col_upb, int nr_nonzeros = -1) override;
  TMatrixFSym &ResizeTo(const TMatrixFSym &a) {
    // Takes over the bounds as well as the sizes; the elements of a are not copied.
    return ResizeTo(a.GetRowLwb(), a.GetRowUpb(), a.GetColLwb(), a.GetColUpb(), -1);
  }

  // A single range serves rows and columns, so the window lies on the diagonal and is itself
  // symmetric.
  TMatrixFSym &GetSub(int row_lwb, int row_upb, TMatrixFSym &target, const char *option = "S") const;
  TMatrixFBase &GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, TMatrixFBase &target,
                       const char *option = "S") const override;
  TMatrixFSym GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, const char *option = "S") const;
  TMatrixFSym &SetSub(int row_lwb, const TMatrixFBase &source);
  TMatrixFSym &SetSub(int row_lwb, int col_lwb, const TMatrixFBase &source) override;

  TMatrixFSym &operator=(const TMatrixFSym &a);
  TMatrixFSym &operator=(const TMatrixDSym &a);
  TMatrixFSym &operator=(const TMatrixFSymLazy &lazy);
  TMatrixFSym &operator=(float val);

  float operator()(int rown, int coln) const override;
  float &operator()(int rown, int coln) override;
  inline TMatrixFRow_const operator[](int rown) const;
  inline TMatrixFRow operator[](int rown);

  // Arithmetic.
  TMatrixFSym &Transpose(const TMatrixFSym &source);
  TMatrixFSym &T() { return Transpose(*this); }
  void AtMultA(const TMatrixF &a, int constr = 1);
  void AtMultA(const TMatrixFSym &a, int constr = 1);
  // For a symmetric a, a times its transpose and its transpose times a are the same product, so
  // one implementation serves both names.
  void AMultA(const TMatrixFSym &a, int constr = 1) { AtMultA(a, constr); }
  TMatrixFSym &Invert(double *det = nullptr);
  TMatrixFSym &InvertFast(double *det = nullptr);
  double Determinant() const override;
  void Determinant(double &d1, double &d2) const override;
  TMatrixFSym &Rank1Update(const TVectorF &v, float alpha = 1.0f);
  TMatrixFSym &Similarity(const TMatrixF &b);
  TMatrixFSym &Similarity(const TMatrixFSym &b);
  TMatrixFSym &SimilarityT(const TMatrixF &b);

  TMatrixFSym &operator+=(float val);
  TMatrixFSym &operator-=(float val);
  TMatrixFSym &operator*=(float val);
  TMatrixFSym &operator+=(const TMatrixFSym &source);
  TMatrixFSym &operator-=(const TMatrixFSym &source);

  TMatrixFSym &Apply(const TElementActionF &action) override;
  TMatrixFSym &Apply(const TElementPosActionF &action) override;
  TMatrixFSym &Randomize(float alpha, float beta, double &seed) override;
  virtual TMatrixFSym &RandomizePD(float alpha, float beta, double &seed);

  // The eigenvectors as columns; `eigenValues` receives the eigenvalues, largest first.
  TMatrixF EigenVectors(TVectorF &eigenValues) const;

protected:
  // Room for matrices up to 5x5; a 6x6 one has 36 elements and does not fit. As fMatrixArray can
  // point in here, a memberwise copy would aim at the other object's buffer, which is why the
  // class needs its own copy constructor and assignment.
  float fDataStack[kSizeMax];
  float *fMatrixArray;

private:
  // The kernels work on the size, bound and storage fields directly, and these are protected.
  template <class, class> friend struct matrixkit::detail::SymKernels;
  template <class, class> friend struct matrixkit::detail::DenseStorage;
  template <class, class> friend struct matrixkit::detail::DenseKernels;
  // Reports `message` and invalidates when an element below the diagonal
  // differs from its mirror image.
  void CheckSymmetric(const char *method, const char *message);
};

inline TMatrixFRow_const TMatrixFSym::operator[](int rown) const { return TMatrixFRow_const(*this, rown); }
inline TMatrixFRow TMatrixFSym::operator[](int rown) { return TMatrixFRow(*this, rown); }

inline float TMatrixFSym::operator()(int rown, int coln) const {
  // Validity is tested before the bounds. A refused read gives 0, which by its value alone cannot
  // be told from a stored zero.
  if (!MK_ASSERT(IsValid()))
    return 0;
  // Indexes become positions from 0. With both lower bounds 1 and 3 columns, element (2, 3) is at
  // row 1, column 2, so the offset is 1 * 3 + 2 = 5.
  const int arown = rown - fRowLwb;
  const int acoln = coln - fColLwb;
  if (!MK_ASSERT(arown < fNrows && arown >= 0) || !MK_ASSERT(acoln < fNcols && acoln >= 0))
    return 0;
  return fMatrixArray[arown * fNcols + acoln];
}

inline float &TMatrixFSym::operator()(int rown, int coln) {
  // A reference has to refer to something, so a refused access hands out a scratch float. What is
  // written there does not reach the matrix.
  if (!MK_ASSERT(IsValid()))
    return matrixkit::detail::Scratch<float>();
  const int arown = rown - fRowLwb;
  const int acoln = coln - fColLwb;
  if (!MK_ASSERT(arown < fNrows && arown >= 0) || !MK_ASSERT(acoln < fNcols && acoln >= 0))
    return matrixkit::detail::Scratch<float>();
  // The reference covers one element: assigning to (0, 1) leaves (1, 0) unchanged, so a caller has
  // to set both to keep the matrix symmetric.
  return fMatrixArray[arown * fNcols + acoln];
}

// Free operators on two symmetric operands; results are symmetric matrices
// with the first operand's bounds. Equality is TMatrixFBase's.
TMatrixFSym operator+(const TMatrixFSym &a, const TMatrixFSym &b);
TMatrixFSym operator+(const TMatrixFSym &a, float val);
TMatrixFSym operator+(float val, const TMatrixFSym &a);
TMatrixFSym operator-(const TMatrixFSym &a, const TMatrixFSym &b);
TMatrixFSym operator-(const TMatrixFSym &a, float val);
TMatrixFSym operator-(float val, const TMatrixFSym &a);
TMatrixFSym operator*(const TMatrixFSym &a, float val);
TMatrixFSym operator*(float val, const TMatrixFSym &a);
TMatrixFSym operator&&(const TMatrixFSym &a, const TMatrixFSym &b);
TMatrixFSym operator||(const TMatrixFSym &a, const TMatrixFSym &b);
TMatrixFSym operator>(const TMatrixFSym &a, const TMatrixFSym &b);
TMatrixFSym operator>=(const TMatrixFSym &a, const TMatrixFSym &b);
TMatrixFSym operator<=(const TMatrixFSym &a, const TMatrixFSym &b);
TMatrixFSym operator<(const TMatrixFSym &a, const TMatrixFSym &b);
// Unlike the operators above, these three change the target and return a reference to it, so no
// new matrix is returned.
TMatrixFSym &Add(TMatrixFSym &target, float scalar, const TMatrixFSym &source);
TMatrixFSym &ElementMult(TMatrixFSym &target, const TMatrixFSym &source);
TMatrixFSym &ElementDiv(TMatrixFSym &target, const TMatrixFSym &source);
