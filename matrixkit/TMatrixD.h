/*
 * Keeps a row-by-row block of doubles behind fMatrixArray and builds construction, resizing,
 * arithmetic, inversion and element access on it. The inline constructors, assignment and
 * destructor pass the object to static DenseStorage functions, which are friends and so can reach
 * its protected fields. Element (i, j) is found by subtracting the lower bounds held in the base
 * and then indexing with the column count. Both access operators test validity and range first,
 * and a refused access gets a zero or a scratch slot instead of an element. The row proxies are
 * only forward declared here, so their operators need the utilities header, which is included once
 * the class is complete.
 */
#pragma once
// The general dense double matrix. Up to 25 elements live inside the object,
// so small matrices (4x4 transforms and the like) never touch the heap.

#include "matrixkit/TMatrixDBase.h"
#include "matrixkit/detail/DenseStorage.h"
#include "matrixkit/detail/Scratch.h"

#include <climits>
#include <cstring>

// Forward declarations are enough because these types appear below only in references and as
// return types of declared functions.
class TMatrixDRow_const;
class TMatrixDSparse;
class TMatrixDRow;
class TMatrixDColumn_const;
class TMatrixDDiag_const;
class TVectorD;
class TMatrixDSym;
class TMatrixDLazy;
class TMatrixF;

namespace matrixkit::detail {
// The qualified friend declaration inside the class needs this template declared beforehand;
// DenseStorage gets its declaration from the included header.
template <class M, class E> struct DenseKernels;
}

class TMatrixD : public TMatrixDBase {
public:
  // The limit counts elements, not rows or columns: 5x5 = 25 still fits, 5x6 = 30 and 1x26 do not.
  static constexpr int kSizeMax = 25; // elements kept inside the object

  // Leaves the base's empty shape (0x0, tolerance 0) and no storage, so every index fails the
  // range check in operator() and the null pointer is never read there.
  TMatrixD() : fMatrixArray(nullptr) {}
  TMatrixD(int nrows, int ncols, double tol = kDefaultTol, bool fixTol = false);
  TMatrixD(int row_lwb, int row_upb, int col_lwb, int col_upb);
  // With a literal 0 as third argument, as in TMatrixD(2, 2, 0), the call is ambiguous between the
  // tolerance and the pointer overloads; 0.0 selects the tolerance.
  TMatrixD(int nrows, int ncols, const double *data, const char *option = "");
  TMatrixD(int nrows, int ncols, const float *data, const char *option = "");
  TMatrixD(int row_lwb, int row_upb, int col_lwb, int col_upb, const double *data, const char *option = "");
  TMatrixD(const TMatrixD &another);
  TMatrixD(const TMatrixDSparse &another);
  // Each element and the tolerance widened exactly.
  TMatrixD(const TMatrixF &another);
  TMatrixD(EMatrixCreatorsOp1 op, const TMatrixD &prototype);
  TMatrixD(const TMatrixD &a, EMatrixCreatorsOp2 op, const TMatrixD &b);
  // With a symmetric operand (defined with the symmetric matrix).
  TMatrixD(const TMatrixDSym &a);
  // Filled by a lazy matrix (defined with the lazy matrices).
  TMatrixD(const TMatrixDLazy &lazy);
  TMatrixD(const TMatrixD &a, EMatrixCreatorsOp2 op, const TMatrixDSym &b);
  TMatrixD(const TMatrixDSym &a, EMatrixCreatorsOp2 op, const TMatrixD &b);
  TMatrixD(const TMatrixDSym &a, EMatrixCreatorsOp2 op, const TMatrixDSym &b);
  ~TMatrixD() override;

  // The defaults belong to this declaration only. A call through a TMatrixDBase reference must
  // spell out all six arguments, because default arguments follow the static type.
  void Allocate(int nrows, int ncols, int row_lwb = 0, int col_lwb = 0, int init = 0,
                int nr_nonzeros = -1) override;
  // Being final, these two can be bound directly when the static type is TMatrixD, which matters
  // for element loops.
  const double *GetMatrixArray() const final { return fMatrixArray; }
  double *GetMatrixArray() final { return fMatrixArray; }
  // A dense matrix has no index arrays, so code written against the base must be ready for null
  // from these four getters.
  const int *GetRowIndexArray() const override { return nullptr; }
  int *GetRowIndexArray() override { return nullptr; }
  const int *GetColIndexArray() const override { return nullptr; }
  int *GetColIndexArray() override { return nullptr; }
  TMatrixDBase &SetRowIndexArray(int *data) override;
  TMatrixDBase &SetColIndexArray(int *data) override;
  TMatrixDBase &Clear(const char *option = "") override;

  double *New_m(int size);
  void Delete_m(int size, double *&m);
  int Memcpy_m(double *newp, const double *oldp, int copySize, int newSize, int oldSize);

  TMatrixD &Use(int row_lwb, int row_upb, int col_lwb, int col_upb, double *data);
  // Turns counts into inclusive bounds starting at 0: 3 rows and 4 columns become rows 0..2 and
  // columns 0..3.
  TMatrixD &Use(int nrows, int ncols, double *data) { return Use(0, nrows - 1, 0, ncols - 1, data); }
  TMatrixD &Use(TMatrixD &a);

  TMatrixD &ResizeTo(int nrows, int ncols, int nr_nonzeros = -1) override;
  TMatrixD &ResizeTo(int row_lwb, int row_upb, int col_lwb, int col_upb, int nr_nonzeros = -1) override;
  TMatrixD &ResizeTo(const TMatrixD &m);

  TMatrixDBase &GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, TMatrixDBase &target,
                       const char *option = "") const override;
  TMatrixD GetSub(int row_lwb, int row_upb, int col_lwb, int col_upb, const char *option = "") const;
  TMatrixD &SetSub(int row_lwb, int col_lwb, const TMatrixDBase &source) override;

  TMatrixD &operator=(const TMatrixD &source);
  TMatrixD &operator=(const TMatrixF &source);
  TMatrixD &operator=(const TMatrixDSym &source);
  TMatrixD &operator=(double val);
  TMatrixD &operator=(const TMatrixDSparse &source);
  TMatrixD &operator=(const TMatrixDLazy &lazy);

  // Products; a non-zero `constr` gives this matrix the result's shape first.
  void AMultB(const TMatrixD &a, const TMatrixD &b, int constr);
  void AtMultB(const TMatrixD &a, const TMatrixD &b, int constr);
  void AMultBt(const TMatrixD &a, const TMatrixD &b, int constr);
  // Passing constr = 0 means the target is not reshaped, so it must already fit: for a 2x3 times a
  // 3x4 matrix it has to be 2x4.
  void Mult(const TMatrixD &a, const TMatrixD &b) { AMultB(a, b, 0); }
  // A symmetric operand is read from its upper triangle; the product is
  // added to what the target holds.
  void AMultB(const TMatrixD &a, const TMatrixDSym &b, int constr);
  void AMultB(const TMatrixDSym &a, const TMatrixD &b, int constr);
  void AMultB(const TMatrixDSym &a, const TMatrixDSym &b, int constr);
  void AtMultB(const TMatrixD &a, const TMatrixDSym &b, int constr);
  void AtMultB(const TMatrixDSym &a, const TMatrixD &b, int constr);
  void AtMultB(const TMatrixDSym &a, const TMatrixDSym &b, int constr);
  void AMultBt(const TMatrixDSym &a, const TMatrixD &b, int constr);
  void AMultBt(const TMatrixD &a, const TMatrixDSym &b, int constr);
  void AMultBt(const TMatrixDSym &a, const TMatrixDSym &b, int constr);
  void Mult(const TMatrixD &a, const TMatrixDSym &b) { AMultB(a, b, 0); }
  void Mult(const TMatrixDSym &a, const TMatrixD &b) { AMultB(a, b, 0); }

  TMatrixD &operator+=(double val);
  TMatrixD &operator-=(double val);
  TMatrixD &operator*=(double val);
  TMatrixD &operator+=(const TMatrixD &source);
  TMatrixD &operator-=(const TMatrixD &source);
  TMatrixD &operator*=(const TMatrixD &source);
  TMatrixD &operator*=(const TMatrixDSym &source);
  TMatrixD &operator+=(const TMatrixDSym &source);
  TMatrixD &operator-=(const TMatrixDSym &source);
  TMatrixD &operator*=(const TMatrixDDiag_const &diag);
  TMatrixD &operator/=(const TMatrixDDiag_const &diag);
  TMatrixD &operator*=(const TMatrixDColumn_const &col);
  TMatrixD &operator/=(const TMatrixDColumn_const &col);
  TMatrixD &operator*=(const TMatrixDRow_const &row);
  TMatrixD &operator/=(const TMatrixDRow_const &row);

  TMatrixD &Rank1Update(const TVectorD &v, double alpha);
  TMatrixD &Rank1Update(const TVectorD &v1, const TVectorD &v2, double alpha);
  TMatrixD &NormByColumn(const TVectorD &v, const char *option);
  TMatrixD &NormByRow(const TVectorD &v, const char *option);

  TMatrixD &Invert(double *det = nullptr);
  TMatrixD &InvertFast(double *det = nullptr);
  TMatrixD &Transpose(const TMatrixD &source);
  // Source and target are the same object here, so Transpose has to keep working when its argument
  // is *this.
  TMatrixD &T() { return Transpose(*this); }
  double Determinant() const override;
  void Determinant(double &d1, double &d2) const override;
  // The eigenvectors as columns; `eigenValues` receives the real parts of the eigenvalues.
  TMatrixD EigenVectors(TVectorD &eigenValues) const;

  double operator()(int rown, int coln) const override;
  double &operator()(int rown, int coln) override;
  inline TMatrixDRow_const operator[](int rown) const;
  inline TMatrixDRow operator[](int rown);

protected:
  // Part of every object, used or not. While the elements live here fMatrixArray points into the
  // object itself, so a matrix must be copied through its copy operations and never byte by byte:
  // the copied pointer would still lead to the old object.
  double fDataStack[kSizeMax];
  double *fMatrixArray;

private:
  // The storage and kernel helpers are static functions taking the matrix as an argument, and need
  // friendship to reach fDataStack, fMatrixArray and the shape fields.
  template <class, class> friend struct matrixkit::detail::DenseStorage;
  template <class, class> friend struct matrixkit::detail::DenseKernels;
  void AddElements(const TMatrixD &b, double sign, const char *method);
  void ForgetShape();
  // The attributes tell the compiler that these two run rarely and must stay out of line, which
  // keeps their code out of the callers.
  void BadShape(int no_rows, int no_cols) __attribute__((cold, noinline));
  void NotCompatible() __attribute__((cold, noinline));
};

// Construction, copying, assignment and destruction are inline: small
// matrices are made and dropped on every road of the system.

namespace matrixkit::detail {
using TMatrixDStorage = DenseStorage<TMatrixD, double>;
}

// The last parameter, a non-zero count, is unnamed and ignored: it exists only to match the base
// signature.
inline void TMatrixD::Allocate(int no_rows, int no_cols, int row_lwb, int col_lwb, int init, int) {
  matrixkit::detail::TMatrixDStorage::Allocate(*this, no_rows, no_cols, row_lwb, col_lwb, init);
}

inline double *TMatrixD::New_m(int size) { return matrixkit::detail::TMatrixDStorage::New(*this, size); }

// The storage helper sees just the size and the pointer, not the object, so the caller must pass
// the size the block was obtained with.
inline void TMatrixD::Delete_m(int size, double *&m) { matrixkit::detail::TMatrixDStorage::Delete(size, m); }

// The tolerance is stored after Allocate because an allocation sets the default one; in the
// reverse order the caller's value would be lost. The virtual call resolves to TMatrixD::Allocate
// even while a derived object is being built.
inline TMatrixD::TMatrixD(int nrows, int ncols, double tol, bool fixTol) : fMatrixArray(nullptr) {
  Allocate(nrows, ncols, 0, 0, 1);
  fTol = tol;
  if (fixTol)
    SetBit(kTolFixed);
}

// Bounds are inclusive, hence the + 1: rows 1..3 give 3 - 1 + 1 = 3 rows. A call with four ints
// lands here and not in the tolerance overload, since it matches without conversion.
inline TMatrixD::TMatrixD(int row_lwb, int row_upb, int col_lwb, int col_upb) : fMatrixArray(nullptr) {
  Allocate(row_upb - row_lwb + 1, col_upb - col_lwb + 1, row_lwb, col_lwb, 1);
}

// The base copy brings over the shape fields and tolerance. The pointer starts at null instead of
// being copied, since the other matrix's pointer may lead into its own fDataStack; CopyConstruct
// then supplies the elements.
inline TMatrixD::TMatrixD(const TMatrixD &another) : TMatrixDBase(another), fMatrixArray(nullptr) {
  matrixkit::detail::TMatrixDStorage::CopyConstruct(*this, another);
}

// Also runs for default-constructed matrices, so Destroy must accept a null array and an empty
// shape.
inline TMatrixD::~TMatrixD() { matrixkit::detail::TMatrixDStorage::Destroy(*this); }

// A generated assignment would copy the pointer and leave two matrices on one block, so the work
// goes through the storage helper.
inline TMatrixD &TMatrixD::operator=(const TMatrixD &source) {
  return matrixkit::detail::TMatrixDStorage::Assign(*this, source);
}

// One check covers validity and both index ranges (an unsigned compare each).
// Free operators: new matrices by value, or in-place element-wise updates.
TMatrixD operator+(const TMatrixD &a, const TMatrixD &b);
TMatrixD operator+(const TMatrixD &a, double val);
TMatrixD operator+(double val, const TMatrixD &a);
TMatrixD operator-(const TMatrixD &a, const TMatrixD &b);
TMatrixD operator-(const TMatrixD &a, double val);
// Needs its own overload beside a - val because subtraction does not commute.
TMatrixD operator-(double val, const TMatrixD &a);
TMatrixD operator*(double val, const TMatrixD &a);
TMatrixD operator*(const TMatrixD &a, double val);
TMatrixD operator*(const TMatrixD &a, const TMatrixD &b);
// These yield a matrix, not a bool, and an overloaded && or || evaluates both operands, without
// short circuit.
TMatrixD operator&&(const TMatrixD &a, const TMatrixD &b);
TMatrixD operator||(const TMatrixD &a, const TMatrixD &b);
TMatrixD operator>(const TMatrixD &a, const TMatrixD &b);
TMatrixD operator>=(const TMatrixD &a, const TMatrixD &b);
TMatrixD operator<=(const TMatrixD &a, const TMatrixD &b);
TMatrixD operator<(const TMatrixD &a, const TMatrixD &b);
// Returns a matrix, whereas == between two matrices, declared with the base, returns one bool; the
// two are not opposites.
TMatrixD operator!=(const TMatrixD &a, const TMatrixD &b);
TMatrixD &Add(TMatrixD &target, double scalar, const TMatrixD &source);
TMatrixD &ElementMult(TMatrixD &target, const TMatrixD &source);
TMatrixD &ElementDiv(TMatrixD &target, const TMatrixD &source);

inline double TMatrixD::operator()(int rown, int coln) const {
  // The cast folds two tests into one: an index below the lower bound goes negative and wraps to a
  // huge value. With fRowLwb = 1 and 3 rows, row 0 becomes 4294967295 and is refused, while row 3
  // becomes 2 and passes.
  const unsigned arown = static_cast<unsigned>(rown - fRowLwb);
  const unsigned acoln = static_cast<unsigned>(coln - fColLwb);
  if (!MK_ASSERT(IsValid() && arown < static_cast<unsigned>(fNrows) && acoln < static_cast<unsigned>(fNcols)))
    return 0;
  // With both lower bounds 1 and 4 columns, element (2, 3) has offsets 1 and 2 and sits at 1 * 4 +
  // 2 = 6.
  return fMatrixArray[arown * fNcols + acoln];
}

inline double &TMatrixD::operator()(int rown, int coln) {
  const unsigned arown = static_cast<unsigned>(rown - fRowLwb);
  const unsigned acoln = static_cast<unsigned>(coln - fColLwb);
  // A reference must be returned even for a bad index, so a refused access gets a scratch double:
  // a write through it does not reach the matrix.
  if (!MK_ASSERT(IsValid() && arown < static_cast<unsigned>(fNrows) && acoln < static_cast<unsigned>(fNcols)))
    return matrixkit::detail::Scratch<double>();
  return fMatrixArray[arown * fNcols + acoln];
}

#include "matrixkit/TMatrixDUtils.h"
