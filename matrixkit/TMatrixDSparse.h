/*
 * Holds a matrix as a row index plus parallel column and element arrays, with a separate ownership
 * flag for each array. Building operations lay out candidate positions first, fill in the values
 * by walking rows in step, and finally let KeepNonZeros drop the zeros. Rows are the only
 * direction that can be walked directly, so work that runs along columns, such as AMultB or
 * ColNorm, goes through a transposed copy. Scalar operators change values and leave the structure
 * as it is.
 */
#pragma once
// Row-compressed sparse double matrix: per row the ascending column offsets
// and values of the stored elements; everything not stored reads as 0.0.

#include "matrixkit/TMatrixD.h"

// The operator[] declarations below name these as return types, for which a forward declaration is
// enough; calling those operators needs the complete types.
class TMatrixDSparseRow_const;
class TMatrixDSparseRow;

class TMatrixDSparse : public TMatrixDBase {
public:
  TMatrixDSparse();
  TMatrixDSparse(int no_rows, int no_cols);
  TMatrixDSparse(int row_lwb, int row_upb, int col_lwb, int col_upb);
  TMatrixDSparse(int row_lwb, int row_upb, int col_lwb, int col_upb, int nr, int *row, int *col,
                 double *data);
  TMatrixDSparse(const TMatrixDSparse &source);
  explicit TMatrixDSparse(const TMatrixD &source);
  TMatrixDSparse(EMatrixCreatorsOp1 op, const TMatrixDSparse &prototype);
  TMatrixDSparse(const TMatrixDSparse &a, EMatrixCreatorsOp2 op, const TMatrixDSparse &b);
  ~TMatrixDSparse() override;

  // Storage and structure.
  void Allocate(int no_rows, int no_cols, int row_lwb = 0, int col_lwb = 0, int init = 0,
                int nr_nonzeros = 0) override;
  const double *GetMatrixArray() const override { return fElements; }
  double *GetMatrixArray() override { return fElements; }
  const int *GetRowIndexArray() const override { return fRowIndex; }
  int *GetRowIndexArray() override { return fRowIndex; }
  // A matrix with a row index but nothing stored still answers a column index
  // array (of no entries): callers tell sparse from dense matrices by both
  // index arrays being present.
  const int *GetColIndexArray() const override { return fColIndex ? fColIndex : NoColumns(); }
  int *GetColIndexArray() override { return fColIndex ? fColIndex : NoColumns(); }
  TMatrixDBase &SetRowIndexArray(int *data) override;
  TMatrixDBase &SetColIndexArray(int *data) override;
  TMatrixDBase &SetMatrixArray(const double *data, const char *option = "") override;
  TMatrixDBase &SetMatrixArray(const float *data, const char *option = "") override;
  virtual TMatrixDSparse &SetMatrixArray(int nr, int *row, int *col, double *data);
  void GetMatrix2Array(double *data, const char *option = "") const override;
  TMatrixDSparse &SetSparseIndex(int nelem_new);
  TMatrixDSparse &SetSparseIndex(const TMatrixDBase &source);
  TMatrixDSparse &SetSparseIndexAB(const TMatrixDSparse &a, const TMatrixDSparse &b);
  int NonZeros() const override { return fNelems; }

  TMatrixDSparse &Use(int row_lwb, int row_upb, int col_lwb, int col_upb, int nr_nonzeros, int *pRowIndex,
                      int *pColIndex, double *pData);
  // Turns counts into inclusive bounds starting at 0, so nrows = 3 gives rows 0 to 2.
  TMatrixDSparse &Use(int nrows, int ncols, int nr_nonzeros, int *pRowIndex, int *pColIndex, double *pData) {
    return Use(0, nrows - 1, 0, ncols - 1, nr_nonzeros, pRowIndex, pColIndex, pData);
  }
  TMatrixDSparse &Use(TMatrixDSparse &a);
  TMatrixDBase &Clear(const char *option = "") override;

  // Resizing, sub-matrices and transposition.
  TMatrixDSparse &ResizeTo(int nrows, int ncols, int nr_nonzeros = -1) override;
  TMatrixDSparse &ResizeTo(int row_lwb, int row_upb, int col_lwb, int col_upb, int nr_nonzeros = -1) override;
  // Takes over only the bounds and the element count of m; its column offsets and values are not
  // passed on.
  TMatrixDSparse &ResizeTo(const TMatrixDSparse &m) {
    return ResizeTo(m.GetRowLwb(), m.GetRowUpb(), m.GetColLwb(), m.GetColUpb(), m.GetNoElements());
  }
  TMatrixDBase &GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, TMatrixDBase &target,
                       const char *option = "") const override;
  TMatrixDSparse GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, const char *option = "") const;
  TMatrixDSparse &SetSub(int row_lwb, int col_lwb, const TMatrixDBase &source) override;
  TMatrixDSparse &Transpose(const TMatrixDSparse &source);
  // Source and target are the same object here, so Transpose has to finish reading the source
  // before it replaces the arrays.
  TMatrixDSparse &T() { return Transpose(*this); }

  // Assignment.
  TMatrixDSparse &operator=(const TMatrixD &source);
  TMatrixDSparse &operator=(const TMatrixDSparse &source);

  // Element and row access.
  double operator()(int rown, int coln) const override;
  double &operator()(int rown, int coln) override;
  TMatrixDSparseRow_const operator[](int rown) const;
  TMatrixDSparseRow operator[](int rown);
  TMatrixDBase &InsertRow(int row, int col, const double *v, int n = -1) override;
  void ExtractRow(int row, int col, double *v, int n = -1) const override;

  // Whole structure.
  TMatrixDBase &Zero() override;
  TMatrixDBase &UnitMatrix() override;

  // The dense walks of the base do not fit the compressed storage; these
  // visit the stored elements only.
  bool IsDiagonal() const override;
  bool IsUnitMatrix() const override;
  TMatrixDBase &Trim() override;
  double Trace() const override;
  double UpperDiagSum(bool with_diagonal) const override;
  // Declaring the position overload below would hide the base version of this one from callers
  // holding a TMatrixDSparse, so it is repeated here and forwarded unchanged.
  TMatrixDBase &Apply(const TElementActionD &action) override { return TMatrixDBase::Apply(action); }
  TMatrixDBase &Apply(const TElementPosActionD &action) override;

  // Products, sums and differences; a non-zero `constr` builds this matrix's
  // shape and structure, 0 writes into the structure it already has.
  void AMultBt(const TMatrixDSparse &a, const TMatrixDSparse &b, int constr = 1);
  void AMultBt(const TMatrixDSparse &a, const TMatrixD &b, int constr = 1);
  void AMultBt(const TMatrixD &a, const TMatrixDSparse &b, int constr = 1);
  void AMultB(const TMatrixDSparse &a, const TMatrixDSparse &b, int constr = 1);
  void AMultB(const TMatrixDSparse &a, const TMatrixD &b, int constr = 1);
  void AMultB(const TMatrixD &a, const TMatrixDSparse &b, int constr = 1);
  void Mult(const TMatrixDSparse &a, const TMatrixDSparse &b);
  void APlusB(const TMatrixDSparse &a, const TMatrixDSparse &b, int constr = 1);
  void APlusB(const TMatrixDSparse &a, const TMatrixD &b, int constr = 1);
  // A sum does not depend on the order of its operands, so this swaps them and shares one
  // implementation. A difference does, which is why AMinusB has a separate body for each order.
  void APlusB(const TMatrixD &a, const TMatrixDSparse &b, int constr = 1) { APlusB(b, a, constr); }
  void AMinusB(const TMatrixDSparse &a, const TMatrixDSparse &b, int constr = 1);
  void AMinusB(const TMatrixDSparse &a, const TMatrixD &b, int constr = 1);
  void AMinusB(const TMatrixD &a, const TMatrixDSparse &b, int constr = 1);

  // The scalar operators from here on touch stored elements only. A position that is not stored
  // still reads as 0.0 afterwards, even after adding a non-zero val.
  TMatrixDSparse &operator=(double val);
  TMatrixDSparse &operator+=(double val);
  TMatrixDSparse &operator-=(double val);
  TMatrixDSparse &operator*=(double val);
  TMatrixDSparse &operator+=(const TMatrixDSparse &source);
  TMatrixDSparse &operator+=(const TMatrixD &source);
  TMatrixDSparse &operator-=(const TMatrixDSparse &source);
  TMatrixDSparse &operator-=(const TMatrixD &source);
  TMatrixDSparse &operator*=(const TMatrixDSparse &source);
  TMatrixDSparse &operator*=(const TMatrixD &source);

  bool IsSymmetric() const override;
  TMatrixDBase &NormByDiag(const TVectorD &v, const char *option = "D") override;
  double RowNorm() const override;
  double ColNorm() const override;
  TMatrixDSparse &Randomize(double alpha, double beta, double &seed) override;
  virtual TMatrixDSparse &RandomizePD(double alpha, double beta, double &seed);

protected:
  // Row r occupies the slots from fRowIndex[r] up to, but not including, fRowIndex[r + 1], so
  // there is one entry more than there are rows. The first entry is 0 and the values never
  // decrease: three rows storing 2, 0 and 1 elements give 0, 2, 2, 3. It can be null, so walks
  // test it first.
  int *fRowIndex;
  // Offsets count from fColLwb, not from 0: with fColLwb = 5, column 7 is stored as 2. Within a
  // row they must ascend without duplicates, because the products, sums and the symmetry test
  // merge two rows in a single forward pass.
  int *fColIndex;
  // Slot k belongs to the column in fColIndex[k]. A stored value may be exactly 0.0, for instance
  // after a scalar operation or when writing into an existing structure.
  double *fElements;

private:
  // Which of the three arrays this matrix allocated itself; arrays handed in
  // through Use belong to the caller and are neither freed nor rewritten.
  bool fOwnRowIndex;
  bool fOwnColIndex;
  bool fOwnElements;

  int *NoColumns() const;
  void ReleaseArrays();
  // Takes over the arrays passed in: RandomizePD hands it fresh new[] blocks and keeps no pointer
  // with which to free them.
  void ReplaceElementArrays(int *colIndex, double *elements, int count);
  // Randomize fetches all three arrays through these calls before overwriting them, and
  // RandomizePD calls this one before it writes fRowIndex. Code that refills an array in place
  // should do the same.
  int *WritableRowIndex();
  int *WritableColIndex();
  double *WritableElements();
  void EmptyStructure();
  TMatrixDSparse &Rebuild(int row_lwb, int row_upb, int col_lwb, int col_upb, int nr, bool byOffset);
  // Both arguments are zero-based offsets. The result is a slot in fColIndex and fElements, or a
  // negative number if the position is not stored.
  int FindInRow(int r, int c) const;
  // There is no fourth mode for dense plus sparse, since that case arrives as kSparsePlusDense
  // with the operands swapped.
  enum class DenseMix { kSparsePlusDense, kSparseMinusDense, kDenseMinusSparse };
  void MixDense(const TMatrixDSparse &sp, const TMatrixD &dense, int constr, DenseMix mix, const char *method,
                const char *selfMethod);
  // Call this only after every row end and every value has been written, because it reads the old
  // row ends while replacing them.
  void KeepNonZeros();
  // The operands come as untyped pointers, so one check can compare both sparse and dense matrices
  // with this one.
  bool ProductChecks(int a_ncols, int a_collwb, int b_ncols, int b_collwb, const void *a, const void *b);
  bool ProductShapeFits(int a_nrows, int a_rowlwb, int b_nrows, int b_rowlwb);
  // Only whether sign is above zero matters; its size is never multiplied in. The two names are
  // used just for error messages.
  void AddOrSubtract(const TMatrixDSparse &a, const TMatrixDSparse &b, int constr, double sign,
                     const char *method, const char *selfMethod);
  void CopyStructureFrom(const TMatrixDSparse &source);
  // On entry `written` is the next free slot, and on return it has moved past the new diagonal
  // element.
  void AppendDiagonalAndClose(int row, double value, int &written);
};

bool AreCompatible(const TMatrixDSparse &m1, const TMatrixDSparse &m2, int verbose = 0);

TMatrixDSparse operator+(const TMatrixDSparse &a, const TMatrixDSparse &b);
TMatrixDSparse operator+(const TMatrixDSparse &a, const TMatrixD &b);
TMatrixDSparse operator+(const TMatrixD &a, const TMatrixDSparse &b);
TMatrixDSparse operator+(const TMatrixDSparse &a, double val);
TMatrixDSparse operator+(double val, const TMatrixDSparse &a);
TMatrixDSparse operator-(const TMatrixDSparse &a, const TMatrixDSparse &b);
TMatrixDSparse operator-(const TMatrixDSparse &a, const TMatrixD &b);
TMatrixDSparse operator-(const TMatrixD &a, const TMatrixDSparse &b);
TMatrixDSparse operator-(const TMatrixDSparse &a, double val);
TMatrixDSparse operator-(double val, const TMatrixDSparse &a);
TMatrixDSparse operator*(const TMatrixDSparse &a, const TMatrixDSparse &b);
TMatrixDSparse operator*(const TMatrixDSparse &a, const TMatrixD &b);
TMatrixDSparse operator*(const TMatrixD &a, const TMatrixDSparse &b);
TMatrixDSparse operator*(double val, const TMatrixDSparse &a);
TMatrixDSparse operator*(const TMatrixDSparse &a, double val);
TMatrixDSparse &Add(TMatrixDSparse &target, double scalar, const TMatrixDSparse &source);
TMatrixDSparse &ElementMult(TMatrixDSparse &target, const TMatrixDSparse &source);
TMatrixDSparse &ElementDiv(TMatrixDSparse &target, const TMatrixDSparse &source);

TVectorD operator*(const TMatrixDSparse &a, const TVectorD &source);

#include "matrixkit/TMatrixDSparseUtils.h"
