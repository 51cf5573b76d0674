/*
 * Holds the sizes, index bounds, tolerance and validity bit that the float matrices share, and
 * sets the interface their storage classes fill in. Allocation, array access, resizing, windows
 * and element access are pure virtual; the remaining virtual members have a general body that a
 * derived class may replace. Indexes run from a lower bound that need not be 0. The base has no
 * element array of its own, so code here reaches the elements through the virtual accessors.
 */
#pragma once
// Abstract base of the single-precision matrices: the twin of TMatrixDBase
// with float elements and a float tolerance. Norms and sums accumulate in
// float; determinants and the random seed stay double.

#include "matrixkit/TLAObject.h"

class TVectorF;
class TMatrixDBase;

// Caller-derived functor applied to every element.
class TElementActionF {
public:
  virtual ~TElementActionF() {}
  // The element comes by reference, and assigning to it is how an action changes the matrix. The
  // member is const, so an action that gathers results has to keep them in mutable members or
  // outside the object.
  virtual void Operate(float &element) const = 0;
};

// As TElementActionF; Apply sets the element's row and column before each call.
class TElementPosActionF {
public:
  virtual ~TElementPosActionF() {}
  virtual void Operate(float &element) const = 0;

  // Mutable because Apply receives the action as a const reference and still writes the position.
  // One action object therefore cannot serve two walks at the same time.
  mutable int fCurRow = 0;
  mutable int fCurCol = 0;
};

class TMatrixFBase : public TLAObject {
public:
  enum EMatrixCreatorsOp1 { kZero, kUnit, kTransposed, kInverted, kAtA };
  enum EMatrixCreatorsOp2 { kMult, kTransposeMult, kInvMult, kMultTranspose, kPlus, kMinus };

  // Every allocation sets this tolerance: 2^-52, the double matrices' value
  // (exact as a float), not the single-precision epsilon.
  static constexpr float kDefaultTol = 2.220446049250313e-16f;

  // An empty matrix has tolerance 0; kDefaultTol arrives with the first allocation.
  TMatrixFBase()
      : fNrows(0), fNcols(0), fRowLwb(0), fColLwb(0), fNelems(0), fNrowIndex(0), fTol(0), fIsOwner(true) {}
  TMatrixFBase(const TMatrixFBase &other) = default;
  // Copies sizes, bounds, tolerance and the ownership flag, but no elements. A derived class with
  // its own array needs its own copy operations, as TMatrixFSym has.
  TMatrixFBase &operator=(const TMatrixFBase &other) = default;
  ~TMatrixFBase() override {}

  void Print(const char *name = "") const override;

  virtual void Allocate(int nrows, int ncols, int row_lwb, int col_lwb, int init, int nr_nonzeros) = 0;
  virtual const float *GetMatrixArray() const = 0;
  virtual float *GetMatrixArray() = 0;
  // May be null: a dense class such as TMatrixFSym has no index arrays. Test the pointer before
  // reading through it.
  virtual const int *GetRowIndexArray() const = 0;
  virtual int *GetRowIndexArray() = 0;
  virtual const int *GetColIndexArray() const = 0;
  virtual int *GetColIndexArray() = 0;
  virtual TMatrixFBase &SetRowIndexArray(int *data) = 0;
  virtual TMatrixFBase &SetColIndexArray(int *data) = 0;
  virtual TMatrixFBase &SetMatrixArray(const float *data, const char *option = "");
  virtual TMatrixFBase &Clear(const char *option = "") = 0;
  virtual bool IsDiagonal() const;
  virtual bool IsSymmetric() const;
  virtual bool IsUnitMatrix() const;
  virtual TMatrixFBase &GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, TMatrixFBase &target,
                               const char *option = "") const = 0;
  virtual TMatrixFBase &SetSub(int row_lwb, int col_lwb, const TMatrixFBase &source) = 0;
  virtual void GetMatrix2Array(float *data, const char *option = "") const;
  virtual TMatrixFBase &InsertRow(int row, int col, const float *v, int n = -1);
  virtual void ExtractRow(int row, int col, float *v, int n = -1) const;
  virtual TMatrixFBase &Shift(int row_shift, int col_shift);
  virtual TMatrixFBase &ResizeTo(int nrows, int ncols, int nr_nonzeros = -1) = 0;
  virtual TMatrixFBase &ResizeTo(int row_lwb, int row_upb, int col_lwb, int col_upb,
                                 int nr_nonzeros = -1) = 0;
  virtual double Determinant() const;
  virtual void Determinant(double &d1, double &d2) const;
  virtual TMatrixFBase &Trim();
  virtual TMatrixFBase &Zero();
  virtual TMatrixFBase &Abs();
  virtual TMatrixFBase &Sqr();
  virtual TMatrixFBase &Sqrt();
  virtual TMatrixFBase &UnitMatrix();
  virtual TMatrixFBase &NormByDiag(const TVectorF &v, const char *option);
  virtual float RowNorm() const;
  virtual float ColNorm() const;
  virtual float E2Norm() const;
  virtual int NonZeros() const;
  virtual float Sum() const;
  virtual float Min() const;
  virtual float Max() const;
  virtual float operator()(int rown, int coln) const = 0;
  virtual float &operator()(int rown, int coln) = 0;
  virtual TMatrixFBase &Apply(const TElementActionF &action);
  virtual TMatrixFBase &Apply(const TElementPosActionF &action);
  virtual TMatrixFBase &Randomize(float alpha, float beta, double &seed);

  int GetRowLwb() const { return fRowLwb; }
  // The upper bound is inclusive: 3 rows from lower bound 1 give 3 + 1 - 1 = 3. Without rows it
  // lies one below the lower bound, so a loop from lower to upper bound runs zero times.
  int GetRowUpb() const { return fNrows + fRowLwb - 1; }
  int GetNrows() const { return fNrows; }
  int GetColLwb() const { return fColLwb; }
  int GetColUpb() const { return fNcols + fColLwb - 1; }
  int GetNcols() const { return fNcols; }
  int GetNoElements() const { return fNelems; }
  float GetTol() const { return fTol; }
  bool IsOwner() const { return fIsOwner; }
  bool IsValid() const { return !TestBit(kInvalid); }
  // Asks for equal bounds as well as equal sizes: a 3x3 matrix with rows from 0 and columns from 1
  // is not quadratic here.
  bool IsQuadratic() const { return fNrows == fNcols && fRowLwb == fColLwb; }
  void Invalidate() { SetBit(kInvalid); }
  // Clears the bit without looking at shape or contents, so the caller answers for their being
  // usable.
  void MakeValid() { ResetBit(kInvalid); }
  float SetTol(float tol) {
    // The old tolerance is returned so that a caller can restore it later. A negative or NaN
    // argument fails the comparison and changes nothing; 0 is accepted.
    float old = fTol;
    if (tol >= 0)
      fTol = tol;
    return old;
  }

  // The infinity norm is the largest absolute row sum, the 1-norm the largest absolute column sum.
  // Both go through virtual members, so an override takes effect here too.
  float NormInf() const { return RowNorm(); }
  float Norm1() const { return ColNorm(); }

  // These speak about the elements as a whole, so one is not the negation of another: with
  // elements 1 and 3 and the value 2, both < and >= are false.
  bool operator==(float value) const;
  bool operator!=(float value) const;
  bool operator<(float value) const;
  bool operator<=(float value) const;
  bool operator>(float value) const;
  bool operator>=(float value) const;

protected:
  // Sizes and lower bounds together give the index range. Upper bounds are derived and not stored,
  // so nothing else has to follow when a bound moves.
  int fNrows;
  int fNcols;
  int fRowLwb;
  int fColLwb;
  int fNelems;
  int fNrowIndex;
  float fTol;
  bool fIsOwner;
};

bool AreCompatible(const TMatrixFBase &m1, const TMatrixFBase &m2, int verbose = 0);
bool AreCompatible(const TMatrixFBase &m1, const TMatrixDBase &m2, int verbose = 0);
bool operator==(const TMatrixFBase &m1, const TMatrixFBase &m2);
float E2Norm(const TMatrixFBase &m1, const TMatrixFBase &m2);
void Compare(const TMatrixFBase &m1, const TMatrixFBase &m2);
bool VerifyMatrixValue(const TMatrixFBase &m, float value, int verbose, float max_dev);
bool VerifyMatrixIdentity(const TMatrixFBase &m1, const TMatrixFBase &m2, int verbose, float max_dev);
