/*
 * Declares a double vector indexed from any lower bound, together with the free functions that
 * work on it. Storage is described by a count, a lower bound and an element pointer, and element
 * access subtracts the lower bound before it uses the pointer. Validity is a separate status bit
 * from the base class, which element access checks before anything else. Convenience overloads
 * reduce a plain length or another vector to inclusive bounds and then call the main overload.
 */
#pragma once
// Dense double vector with a free lower bound. Up to 5 elements live inside
// the object, so the system's small coordinate vectors never touch the heap.

#include "matrixkit/TMatrixDUtils.h"

// Declarations are enough here, as these types appear only as reference parameters. Code that uses
// their members needs the full headers.
class TMatrixDSparse;
class TVectorF;
class TMatrixDSparseRow_const;
class TMatrixDSparseDiag_const;

namespace matrixkit::detail {
// Declared ahead so that the class can name it as a friend without pulling in the kernel headers.
struct VectorOps;
}

class TVectorD : public TLAObject {
public:
  static constexpr int kSizeMax = 5; // elements kept inside the object

  // The empty state that the other constructors build on: no elements and no storage. fTol is 0
  // here, not kDefaultTol. fDataStack is left uninitialized, so its contents mean nothing until
  // elements are written.
  TVectorD() : fNrows(0), fRowLwb(0), fElements(nullptr), fIsOwner(true), fTol(0) {}
  // The type of the second argument decides between this and the next constructor: TVectorD(3, 5)
  // means bounds 3 to 5, while TVectorD(3, 5.0) means 3 elements with tolerance 5. explicit keeps
  // a bare int from turning into a vector unnoticed.
  explicit TVectorD(int n, double tol = TMatrixDBase::kDefaultTol, bool fixTol = false);
  TVectorD(int lwb, int upb);
  TVectorD(int n, const double *elements, double tol = TMatrixDBase::kDefaultTol, bool fixTol = false);
  TVectorD(int lwb, int upb, const double *elements);
  // Exactly upb - lwb + 1 numbers (the first named), then the text "END".
  TVectorD(int lwb, int upb, double first, ...);
  TVectorD(const TVectorD &another);
  TVectorD(const TVectorF &another);
  TVectorD(const TMatrixDRow_const &mr);
  TVectorD(const TMatrixDColumn_const &mc);
  TVectorD(const TMatrixDDiag_const &md);
  ~TVectorD() override { Clear(); }

  int GetLwb() const { return fRowLwb; }
  // The upper bound is inclusive: 4 elements from index 2 give 5. An empty vector reports one less
  // than its lower bound, so a loop from GetLwb() to GetUpb() runs zero times.
  int GetUpb() const { return fNrows + fRowLwb - 1; }
  int GetNrows() const { return fNrows; }
  int GetNoElements() const { return fNrows; }
  double *GetMatrixArray() { return fElements; }
  const double *GetMatrixArray() const { return fElements; }
  bool IsOwner() const { return fIsOwner; }
  bool IsValid() const { return !TestBit(kInvalid); }
  // Only sets the status bit; storage and bounds stay as they are. MakeValid likewise just clears
  // the bit and repairs nothing.
  void Invalidate() { SetBit(kInvalid); }
  void MakeValid() { ResetBit(kInvalid); }
  double GetTol() const { return fTol; }
  // Returns the previous tolerance so that a caller can restore it later. A negative or NaN value
  // fails the test and leaves fTol as it was, and the return value does not tell the two outcomes
  // apart.
  double SetTol(double tol) {
    double old = fTol;
    if (tol >= 0)
      fTol = tol;
    return old;
  }
  // Renumbers the elements without moving them: after Shift(1) on a vector indexed 0 to 3, the
  // value once at index 0 is read at index 1.
  TVectorD &Shift(int row_shift) {
    fRowLwb += row_shift;
    return *this;
  }
  void SetElements(const double *elements);

  TVectorD &Use(int lwb, int upb, double *data);
  // A length n becomes the bounds 0 to n - 1, so n = 0 passes an upper bound of -1, the empty
  // range.
  TVectorD &Use(int n, double *data) { return Use(0, n - 1, data); }
  TVectorD &Use(TVectorD &v);

  TVectorD &ResizeTo(int lwb, int upb);
  TVectorD &ResizeTo(int n) { return ResizeTo(0, n - 1); }
  // Takes over the bounds of v only; its element values are not passed on.
  TVectorD &ResizeTo(const TVectorD &v) { return ResizeTo(v.GetLwb(), v.GetUpb()); }
  void Clear(const char *option = "");
  void Allocate(int nrows, int row_lwb = 0, int init = 0);

  double *New_m(int size);
  void Delete_m(int size, double *&m);
  int Memcpy_m(double *newp, const double *oldp, int copySize, int newSize, int oldSize);

  // The index counts from fRowLwb, not from 0, and operator[] follows the same rule.
  const double &operator()(int index) const;
  double &operator()(int index);
  const double &operator[](int index) const { return (*this)(index); }
  double &operator[](int index) { return (*this)(index); }

  TVectorD &operator=(const TVectorD &source);
  TVectorD &operator=(const TVectorF &source);
  TVectorD &operator=(const TMatrixDRow_const &mr);
  TVectorD &operator=(const TMatrixDColumn_const &mc);
  TVectorD &operator=(const TMatrixDDiag_const &md);
  TVectorD &operator=(const TMatrixDSparseRow_const &mr);
  TVectorD &operator=(const TMatrixDSparseDiag_const &md);

  TVectorD &GetSub(int row_lwb, int row_upb, TVectorD &target, const char *option = "") const;
  TVectorD GetSub(int row_lwb, int row_upb, const char *option = "") const;
  TVectorD &SetSub(int row_lwb, const TVectorD &source);

  void Print(const char *name = "") const override;

  // Arithmetic.
  TVectorD &operator=(double val);
  TVectorD &operator+=(double val);
  TVectorD &operator-=(double val);
  TVectorD &operator*=(double val);
  TVectorD &operator+=(const TVectorD &source);
  TVectorD &operator-=(const TVectorD &source);
  TVectorD &operator*=(const TMatrixD &a);
  TVectorD &operator*=(const TMatrixDSym &a);
  TVectorD &operator*=(const TMatrixDSparse &a);

  TVectorD &Zero();
  TVectorD &Abs();
  TVectorD &Sqr();
  TVectorD &Sqrt();
  TVectorD &Invert();
  TVectorD &Floor();
  TVectorD &Ceil();
  TVectorD &SelectNonZeros(const TVectorD &select);

  double Norm1() const;
  double Norm2Sqr() const;
  double NormInf() const;
  void Normalize();
  int NonZeros() const;
  double Sum() const;
  double Min() const;
  double Max() const;
  double MinIndex() const;
  bool IsZero() const;
  void Trim();

  bool operator==(double val) const;
  bool operator!=(double val) const;
  bool operator<(double val) const;
  bool operator<=(double val) const;
  bool operator>(double val) const;
  bool operator>=(double val) const;

  bool MatchesNonZeroPattern(const TVectorD &select);
  bool SomePositive(const TVectorD &select);
  void AddSomeConstant(double val, const TVectorD &select);

  TVectorD &Apply(const TElementActionD &action);
  TVectorD &Apply(const TElementPosActionD &action);
  void Randomize(double alpha, double beta, double &seed);
  void FastPreMult(const TMatrixD &a);

protected:
  // The kernels in VectorOps set the fields below directly. Free kernels such as
  // detail::EachElement have no such access and must go through the public members.
  friend struct matrixkit::detail::VectorOps;

  int fNrows;
  int fRowLwb;
  // May point into fDataStack of this same object, so copying the pointer from another vector
  // would refer to that vector's memory. The copy constructors therefore start it at null.
  double *fElements;
  double fDataStack[kSizeMax];
  bool fIsOwner;
  // Changed through SetTol, which keeps negative values out.
  double fTol;
};

// An invalid vector or an index outside the bounds yields a scratch element instead of one of the
// vector's own. With 4 elements from index 2, index 5 maps to offset 3 and is accepted; index 6
// gives 4 and fails the first range test, index 1 gives -1 and fails the second.
inline const double &TVectorD::operator()(int ind) const {
  if (!MK_ASSERT(IsValid()))
    return matrixkit::detail::Scratch<double>();
  const int aind = ind - fRowLwb;
  if (!MK_ASSERT(aind < fNrows) || !MK_ASSERT(aind >= 0))
    return matrixkit::detail::Scratch<double>();
  return fElements[aind];
}

inline double &TVectorD::operator()(int ind) {
  // The cast to const selects the checked overload above; without it this function would call
  // itself forever. Removing const from the result is allowed because the vector was non-const to
  // begin with.
  return const_cast<double &>(static_cast<const TVectorD &>(*this)(ind));
}

// The default for verbose belongs to the declaration alone; the definition must not repeat it.
bool AreCompatible(const TVectorD &first, const TVectorD &second, int verbose = 0);
bool AreCompatible(const TVectorD &first, const TVectorF &second, int verbose = 0);
bool operator==(const TVectorD &first, const TVectorD &second);
double operator*(const TVectorD &first, const TVectorD &second);
TVectorD operator+(const TVectorD &first, const TVectorD &second);
TVectorD operator-(const TVectorD &first, const TVectorD &second);
TVectorD operator*(const TMatrixD &a, const TVectorD &source);
TVectorD operator*(double val, const TVectorD &source);
TVectorD &Add(TVectorD &target, double scalar, const TVectorD &source);
TVectorD &AddElemMult(TVectorD &target, double scalar, const TVectorD &source1, const TVectorD &source2);
TVectorD &AddElemMult(TVectorD &target, double scalar, const TVectorD &source1, const TVectorD &source2,
                      const TVectorD &select);
TVectorD &AddElemDiv(TVectorD &target, double scalar, const TVectorD &source1, const TVectorD &source2);
TVectorD &AddElemDiv(TVectorD &target, double scalar, const TVectorD &source1, const TVectorD &source2,
                     const TVectorD &select);
TVectorD &ElementMult(TVectorD &target, const TVectorD &source);
TVectorD &ElementMult(TVectorD &target, const TVectorD &source, const TVectorD &select);
TVectorD &ElementDiv(TVectorD &target, const TVectorD &source);
TVectorD &ElementDiv(TVectorD &target, const TVectorD &source, const TVectorD &select);
void Compare(const TVectorD &first, const TVectorD &second);
bool VerifyVectorValue(const TVectorD &v, double value, int verbose, double maxDevAllowed);
bool VerifyVectorIdentity(const TVectorD &first, const TVectorD &second, int verbose, double maxDevAllowed);
