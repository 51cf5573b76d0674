/*
 * Defines the interface through which double matrices of any storage are used, together with the
 * shape fields they share. Derived classes supply allocation, the element and index arrays,
 * resizing and element access; the remaining virtual operations have a default body that a class
 * can override. Validity is a bit in the inherited object, kept apart from the shape, so a matrix
 * can be marked invalid without losing its dimensions. Rows and columns are addressed from their
 * lower bounds, which need not be 0.
 */
#pragma once
// Abstract base of the double matrices: shape with free lower bounds, element
// count, tolerance, owner flag and validity, plus every operation that can be
// written against the abstract element array.

#include "matrixkit/TLAObject.h"

class TVectorD;
class TMatrixFBase;

// Caller-derived functor applied to every element.
class TElementActionD {
public:
  virtual ~TElementActionD() {}
  // Const applies to the functor, not the element: the reference is there to be overwritten in
  // place.
  virtual void Operate(double &element) const = 0;
};

// As TElementActionD; Apply sets the element's row and column before each call.
class TElementPosActionD {
public:
  virtual ~TElementPosActionD() {}
  virtual void Operate(double &element) const = 0;

  // Mutable because Apply receives the action as const and still has to set the position. One
  // action object therefore must not serve two Apply calls at the same time.
  mutable int fCurRow = 0;
  mutable int fCurCol = 0;
};

class TMatrixDBase : public TLAObject {
public:
  // Select what a constructor computes: this set takes one prototype matrix, the next one two
  // operands.
  enum EMatrixCreatorsOp1 { kZero, kUnit, kTransposed, kInverted, kAtA };
  enum EMatrixCreatorsOp2 { kMult, kTransposeMult, kInvMult, kMultTranspose, kPlus, kMinus };

  // Every allocation sets this tolerance: 2^-52.
  static constexpr double kDefaultTol = 2.220446049250313e-16;

  // Describes an empty matrix that counts as owner although nothing is allocated; the tolerance
  // stays 0 until an allocation or SetTol changes it.
  TMatrixDBase()
      : fNrows(0), fNcols(0), fRowLwb(0), fColLwb(0), fNelems(0), fNrowIndex(0), fTol(0), fIsOwner(true) {}
  // Copies the descriptive fields, the owner flag included, but no elements: a derived class must
  // arrange the storage of the copy itself.
  TMatrixDBase(const TMatrixDBase &other) = default;
  TMatrixDBase &operator=(const TMatrixDBase &other) = default;
  ~TMatrixDBase() override {}

  void Print(const char *name = "") const override;
  void Print(const char *name, int columns) const;

  virtual void Allocate(int nrows, int ncols, int row_lwb, int col_lwb, int init, int nr_nonzeros) = 0;
  virtual const double *GetMatrixArray() const = 0;
  virtual double *GetMatrixArray() = 0;
  virtual const int *GetRowIndexArray() const = 0;
  virtual int *GetRowIndexArray() = 0;
  virtual const int *GetColIndexArray() const = 0;
  virtual int *GetColIndexArray() = 0;
  virtual TMatrixDBase &SetRowIndexArray(int *data) = 0;
  virtual TMatrixDBase &SetColIndexArray(int *data) = 0;
  virtual TMatrixDBase &SetMatrixArray(const double *data, const char *option = "");
  virtual TMatrixDBase &SetMatrixArray(const float *data, const char *option = "");
  virtual TMatrixDBase &Clear(const char *option = "") = 0;
  virtual bool IsDiagonal() const;
  virtual bool IsSymmetric() const;
  virtual bool IsUnitMatrix() const;
  virtual TMatrixDBase &GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, TMatrixDBase &target,
                               const char *option = "") const = 0;
  virtual TMatrixDBase &SetSub(int row_lwb, int col_lwb, const TMatrixDBase &source) = 0;
  virtual void GetMatrix2Array(double *data, const char *option = "") const;
  virtual TMatrixDBase &InsertRow(int row, int col, const double *v, int n = -1);
  virtual void ExtractRow(int row, int col, double *v, int n = -1) const;
  virtual TMatrixDBase &Shift(int row_shift, int col_shift);
  virtual TMatrixDBase &ResizeTo(int nrows, int ncols, int nr_nonzeros = -1) = 0;
  virtual TMatrixDBase &ResizeTo(int row_lwb, int row_upb, int col_lwb, int col_upb,
                                 int nr_nonzeros = -1) = 0;
  virtual double Determinant() const;
  virtual void Determinant(double &d1, double &d2) const;
  virtual TMatrixDBase &Trim();
  virtual TMatrixDBase &Zero();
  virtual TMatrixDBase &Abs();
  virtual TMatrixDBase &Sqr();
  virtual TMatrixDBase &Sqrt();
  virtual TMatrixDBase &UnitMatrix();
  virtual TMatrixDBase &NormByDiag(const TVectorD &v, const char *option);
  virtual double RowNorm() const;
  virtual double ColNorm() const;
  virtual double E2Norm() const;
  virtual int NonZeros() const;
  virtual double Sum() const;
  virtual double Min() const;
  virtual double Max() const;
  virtual double Trace() const;
  virtual double UpperDiagSum(bool with_diagonal) const;
  virtual double operator()(int rown, int coln) const = 0;
  virtual double &operator()(int rown, int coln) = 0;
  virtual TMatrixDBase &Apply(const TElementActionD &action);
  virtual TMatrixDBase &Apply(const TElementPosActionD &action);
  virtual TMatrixDBase &Randomize(double alpha, double beta, double &seed);

  int GetRowLwb() const { return fRowLwb; }
  // The upper bound is inclusive: 3 rows from 1 end at 3. With no rows it lies one below the lower
  // bound, so a loop from lower to upper bound does not run.
  int GetRowUpb() const { return fNrows + fRowLwb - 1; }
  int GetNrows() const { return fNrows; }
  int GetColLwb() const { return fColLwb; }
  int GetColUpb() const { return fNcols + fColLwb - 1; }
  int GetNcols() const { return fNcols; }
  int GetNoElements() const { return fNelems; }
  double GetTol() const { return fTol; }
  bool IsOwner() const { return fIsOwner; }
  // The stored bit means invalid, so a matrix is valid as long as nobody has set it.
  bool IsValid() const { return !TestBit(kInvalid); }
  // Equal counts are not enough: 3x3 with rows from 0 and columns from 1 is not quadratic, as its
  // diagonal would not have equal indices.
  bool IsQuadratic() const { return fNrows == fNcols && fRowLwb == fColLwb; }
  void Invalidate() { SetBit(kInvalid); }
  void MakeValid() { ResetBit(kInvalid); }
  // A negative or NaN value fails the comparison and leaves the tolerance alone. The previous
  // value is returned either way, so a caller can restore it later.
  double SetTol(double tol) {
    double old = fTol;
    if (tol >= 0)
      fTol = tol;
    return old;
  }

  // Both aliases go through the virtual functions, so an override of RowNorm or ColNorm takes
  // effect here too.
  double NormInf() const { return RowNorm(); }
  double Norm1() const { return ColNorm(); }

  bool operator==(double value) const;
  bool operator!=(double value) const;
  bool operator<(double value) const;
  bool operator<=(double value) const;
  bool operator>(double value) const;
  bool operator>=(double value) const;

  // The sorts are static and use no matrix state, so they can order index arrays before a matrix
  // exists. Every array must hold at least n entries.
  static void DoubleLexSort(int n, int *first, int *second, double *data);
  static void IndexedLexSort(int n, int *first, int swapFirst, int *second, int swapSecond, int *index);

protected:
  int fNrows;
  int fNcols;
  // The index of the first row as callers see it; subtract it before computing a storage position.
  int fRowLwb;
  int fColLwb;
  int fNelems;
  int fNrowIndex;
  double fTol;
  bool fIsOwner;
};

bool AreCompatible(const TMatrixDBase &m1, const TMatrixDBase &m2, int verbose = 0);
bool AreCompatible(const TMatrixDBase &m1, const TMatrixFBase &m2, int verbose = 0);
bool operator==(const TMatrixDBase &m1, const TMatrixDBase &m2);
double E2Norm(const TMatrixDBase &m1, const TMatrixDBase &m2);
void Compare(const TMatrixDBase &m1, const TMatrixDBase &m2);
bool VerifyMatrixValue(const TMatrixDBase &m, double value, int verbose, double max_dev);
bool VerifyMatrixIdentity(const TMatrixDBase &m1, const TMatrixDBase &m2, int verbose, double max_dev);

// The library's random generator on a caller-held seed (minimal standard
// multiplicative congruential generator).
double Drand(double &seed);
// Advances the seed by the same single step as Drand, so mixed calls on one seed draw from one
// sequence.
float Frand(double &seed);
