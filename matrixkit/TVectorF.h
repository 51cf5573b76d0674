/*
 * Stores a run of floats behind fElements and addresses it by logical index, which the call
 * operator turns into a storage position by subtracting fRowLwb. The kInvalid status bit marks a
 * vector as unusable, and checked element access tests it before it looks at the index. Vectors
 * can be built or assigned from matrix rows, columns and diagonals and from double vectors, and
 * in-place operations that return TVectorF & can be chained. The free functions after the class
 * combine whole vectors, some of them under the control of a second vector named select.
 */
#pragma once
// Dense single-precision vector with a free lower bound: the float twin of
// TVectorD. Up to 5 elements live inside the object. Arithmetic runs in float;
// the random seed and a few square roots stay double.

#include "matrixkit/TMatrixFUtils.h"

// References are all this header needs of these two classes, so declarations are enough.
class TVectorD;
class TMatrixFSym;

namespace matrixkit::detail {
struct VectorOps;
}

class TVectorF : public TLAObject {
public:
  // Sizes fDataStack, so raising it makes every TVectorF object larger, including those whose
  // elements do not live inside.
  static constexpr int kSizeMax = 5; // elements kept inside the object

  // An empty vector reports upper bound -1, and the call operator rejects any index into it.
  // fDataStack is left unset.
  TVectorF() : fNrows(0), fRowLwb(0), fElements(nullptr), fIsOwner(true), fTol(0) {}
  // explicit stops a plain integer from becoming a vector of that length where a const TVectorF &
  // is expected.
  explicit TVectorF(int n, float tol = TMatrixFBase::kDefaultTol, bool fixTol = false);
  // Two int arguments mean bounds, not size and tolerance: TVectorF(1, 4) spans indices 1 to 4,
  // while TVectorF(1, 4.0f) picks the constructor above with one element and tolerance 4.
  TVectorF(int lwb, int upb);
  TVectorF(int n, const float *elements, float tol = TMatrixFBase::kDefaultTol, bool fixTol = false);
  TVectorF(int lwb, int upb, const float *elements);
  // Exactly upb - lwb + 1 numbers (the first named), then the text "END".
  TVectorF(int lwb, int upb, float first, ...);
  TVectorF(const TVectorF &another);
  // Not explicit, like the three view constructors below, so such an argument can silently build a
  // temporary float vector.
  TVectorF(const TVectorD &another);
  TVectorF(const TMatrixFRow_const &mr);
  TVectorF(const TMatrixFColumn_const &mc);
  TVectorF(const TMatrixFDiag_const &md);
  ~TVectorF() override { Clear(); }

  int GetLwb() const { return fRowLwb; }
  // Inclusive: 5 rows from lower bound 1 give 5. For an empty vector it is one below GetLwb(), so
  // a loop up to and including it runs zero times.
  int GetUpb() const { return fNrows + fRowLwb - 1; }
  int GetNrows() const { return fNrows; }
  int GetNoElements() const { return fNrows; }
  // Raw storage counts from 0 whatever the lower bound, with no validity or range check: with
  // lower bound 1, element 1 is at position 0.
  float *GetMatrixArray() { return fElements; }
  const float *GetMatrixArray() const { return fElements; }
  bool IsOwner() const { return fIsOwner; }
  bool IsValid() const { return !TestBit(kInvalid); }
  void Invalidate() { SetBit(kInvalid); }
  void MakeValid() { ResetBit(kInvalid); }
  float GetTol() const { return fTol; }
  // A negative tolerance is ignored, yet the current one is still returned, so a caller can
  // restore it later.
  float SetTol(float tol) {
    float old = fTol;
    if (tol >= 0)
      fTol = tol;
    return old;
  }
  // Relabels without moving elements: three rows from 0, shifted by 2, answer to indices 2 to 4.
  TVectorF &Shift(int row_shift) {
    fRowLwb += row_shift;
    return *this;
  }
  void SetElements(const float *elements);

  TVectorF &Use(int lwb, int upb, float *data);
  // The upper bound is inclusive, so n = 4 becomes the range 0 to 3.
  TVectorF &Use(int n, float *data) { return Use(0, n - 1, data); }
  TVectorF &Use(TVectorF &v);

  TVectorF &ResizeTo(int lwb, int upb);
  TVectorF &ResizeTo(int n) { return ResizeTo(0, n - 1); }
  TVectorF &ResizeTo(const TVectorF &v) { return ResizeTo(v.GetLwb(), v.GetUpb()); }
  void Clear(const char *option = "");
  void Allocate(int nrows, int row_lwb = 0, int init = 0);

  float *New_m(int size);
  void Delete_m(int size, float *&m);
  int Memcpy_m(float *newp, const float *oldp, int copySize, int newSize, int oldSize);

  const float &operator()(int index) const;
  float &operator()(int index);
  // Same logical index as the call operator: with lower bound 1, the first element is v[1], and
  // v[0] fails the range check.
  const float &operator[](int index) const { return (*this)(index); }
  float &operator[](int index) { return (*this)(index); }

  TVectorF &operator=(const TVectorF &source);
  TVectorF &operator=(const TVectorD &source);
  TVectorF &operator=(const TMatrixFRow_const &mr);
  TVectorF &operator=(const TMatrixFColumn_const &mc);
  TVectorF &operator=(const TMatrixFDiag_const &md);

  TVectorF &GetSub(int row_lwb, int row_upb, TVectorF &target, const char *option = "") const;
  TVectorF GetSub(int row_lwb, int row_upb, const char *option = "") const;
  TVectorF &SetSub(int row_lwb, const TVectorF &source);

  void Print(const char *name = "") const override;

  // Arithmetic.
  TVectorF &operator=(float val);
  TVectorF &operator+=(float val);
  TVectorF &operator-=(float val);
  TVectorF &operator*=(float val);
  TVectorF &operator+=(const TVectorF &source);
  TVectorF &operator-=(const TVectorF &source);
  TVectorF &operator*=(const TMatrixF &a);
  TVectorF &operator*=(const TMatrixFSym &a);

  TVectorF &Zero();
  TVectorF &Abs();
  TVectorF &Sqr();
  TVectorF &Sqrt();
  TVectorF &Invert();
  TVectorF &Floor();
  TVectorF &Ceil();
  TVectorF &SelectNonZeros(const TVectorF &select);

  float Norm1() const;
  float Norm2Sqr() const;
  float NormInf() const;
  void Normalize();
  int NonZeros() const;
  float Sum() const;
  float Min() const;
  float Max() const;
  bool IsZero() const;
  void Trim();

  bool operator==(float val) const;
  bool operator!=(float val) const;
  bool operator<(float val) const;
  bool operator<=(float val) const;
  bool operator>(float val) const;
  bool operator>=(float val) const;

  bool MatchesNonZeroPattern(const TVectorF &select);
  bool SomePositive(const TVectorF &select);
  void AddSomeConstant(float val, const TVectorF &select);

  TVectorF &Apply(const TElementActionF &action);
  TVectorF &Apply(const TElementPosActionF &action);
  void Randomize(float alpha, float beta, double &seed);
  void FastPreMult(const TMatrixF &a);

protected:
  // VectorOps can reach the fields directly, so a change to their meaning affects it too.
  friend struct matrixkit::detail::VectorOps;

  int fNrows;
  int fRowLwb;
  // When this points at fDataStack it is an address inside this very object, so a plain
  // member-by-member copy would refer to the source's buffer.
  float *fElements;
  float fDataStack[kSizeMax];
  bool fIsOwner;
  // SetTol never stores a negative value here.
  float fTol;
};

// With lower bound 1 and three rows, index 3 maps to position 2, the last one; index 4 maps to 3
// and index 0 to -1, and both fail a check. A reference has to be returned even then, so a failed
// check yields the scratch element instead of touching fElements.
inline const float &TVectorF::operator()(int ind) const {
  if (!MK_ASSERT(IsValid()))
    return matrixkit::detail::Scratch<float>();
  const int aind = ind - fRowLwb;
  if (!MK_ASSERT(aind < fNrows) || !MK_ASSERT(aind >= 0))
    return matrixkit::detail::Scratch<float>();
  return fElements[aind];
}

inline float &TVectorF::operator()(int ind) {
  // The cast to const selects the checked overload above; without it this operator would call
  // itself forever. Casting const away again is valid because this object is not const here.
  return const_cast<float &>(static_cast<const TVectorF &>(*this)(ind));
}

bool AreCompatible(const TVectorF &first, const TVectorF &second, int verbose = 0);
bool AreCompatible(const TVectorF &first, const TVectorD &second, int verbose = 0);
bool operator==(const TVectorF &first, const TVectorF &second);
float operator*(const TVectorF &first, const TVectorF &second);
TVectorF operator+(const TVectorF &first, const TVectorF &second);
TVectorF operator-(const TVectorF &first, const TVectorF &second);
TVectorF operator*(const TMatrixF &a, const TVectorF &source);
TVectorF operator*(const TMatrixFSym &a, const TVectorF &source);
TVectorF operator*(float val, const TVectorF &source);
TVectorF &Add(TVectorF &target, float scalar, const TVectorF &source);
TVectorF &AddElemMult(TVectorF &target, float scalar, const TVectorF &source1, const TVectorF &source2);
TVectorF &AddElemMult(TVectorF &target, float scalar, const TVectorF &source1, const TVectorF &source2,
                      const TVectorF &select);
TVectorF &AddElemDiv(TVectorF &target, float scalar, const TVectorF &source1, const TVectorF &source2);
TVectorF &AddElemDiv(TVectorF &target, float scalar, const TVectorF &source1, const TVectorF &source2,
                     const TVectorF &select);
TVectorF &ElementMult(TVectorF &target, const TVectorF &source);
TVectorF &ElementMult(TVectorF &target, const TVectorF &source, const TVectorF &select);
TVectorF &ElementDiv(TVectorF &target, const TVectorF &source);
TVectorF &ElementDiv(TVectorF &target, const TVectorF &source, const TVectorF &select);
void Compare(const TVectorF &first, const TVectorF &second);
bool VerifyVectorValue(const TVectorF &v, float value, int verbose, float maxDevAllowed);
bool VerifyVectorIdentity(const TVectorF &first, const TVectorF &second, int verbose, float maxDevAllowed);
