/*
 * Lets code address part of a matrix's storage as an object of its own. Each kind of view is a
 * pair: a _const class holds the binding and the read access, and a class derived from it adds
 * writing by casting away the const of what the base returns. The writable constructors ask for a
 * non-const matrix, which is what makes that cast valid. Views own nothing, so they must not
 * outlive the matrix or a reallocation of its elements. Assigning to a _const view rebinds it;
 * assigning to a writable view copies elements.
 */
#pragma once
// Row, column, diagonal, flat and sub-matrix views of the single-precision
// matrices: the float twins of the double views. m[i][j] on a TMatrixF is a
// row view followed by the row view's element access.

#include "matrixkit/TMatrixF.h"
#include "matrixkit/detail/ViewAccess.h"

// Declarations are enough here, since both types appear only as reference parameters; the source
// file includes the definitions.
class TVectorF;
class TMatrixFSym;

// Read access to one row. Being bound shows in fMatrix, not in the row index, which can also be
// set after a refused binding.
class TMatrixFRow_const {
public:
  TMatrixFRow_const() : fMatrix(nullptr), fRowInd(0), fInc(0), fPtr(nullptr) {}
  TMatrixFRow_const(const TMatrixF &matrix, int row);
  TMatrixFRow_const(const TMatrixFSym &matrix, int row);
  TMatrixFRow_const(const TMatrixFRow_const &trc) = default;
  // Copies the four fields, so the view moves to the other row and no matrix element changes.
  TMatrixFRow_const &operator=(const TMatrixFRow_const &trc) = default;
  virtual ~TMatrixFRow_const() {}

  const TMatrixFBase *GetMatrix() const { return fMatrix; }
  int GetRowIndex() const { return fRowInd; }
  int GetInc() const { return fInc; }
  const float *GetPtr() const { return fPtr; }

  // RowAt is given no step, so it relies on a row's elements being adjacent, which is why a bound
  // row has fInc 1.
  const float &operator()(int i) const { return matrixkit::detail::RowAt(fMatrix, fPtr, i); }
  const float &operator[](int i) const { return (*this)(i); }

protected:
  static void BadRow(const char *method) __attribute__((cold, noinline));
  // The refused binding: fails the check for an invalid matrix (false), or
  // reports the bad row of a valid one (true).
  static bool RowRefused(bool valid) __attribute__((cold, noinline));

  // Not owned. It has the base type so that one field serves general and symmetric matrices.
  const TMatrixFBase *fMatrix;
  int fRowInd;
  // 1 once bound, 0 otherwise.
  int fInc;
  const float *fPtr;
};

// Adds writing to the row view. Its operators return void, so assignments to it cannot be chained.
class TMatrixFRow : public TMatrixFRow_const {
public:
  // Gives an unbound view. Assigning another view to it later does not bind it, as assignment here
  // means copying elements.
  TMatrixFRow() {}
  TMatrixFRow(TMatrixF &matrix, int row) : TMatrixFRow_const(matrix, row) {}
  // The full square is stored, so writing one element through operator() leaves its mirror element
  // as it was; keeping the matrix symmetric is up to the caller.
  TMatrixFRow(TMatrixFSym &matrix, int row) : TMatrixFRow_const(matrix, row) {}
  // Copy construction binds to the same row and touches no elements, the opposite of assignment.
  TMatrixFRow(const TMatrixFRow &mr) : TMatrixFRow_const(mr) {}
  ~TMatrixFRow() override {}

  // Hides the base's version. It is const yet returns a writable pointer, because a const view
  // fixes the binding and not the elements.
  float *GetPtr() const { return const_cast<float *>(fPtr); }

  using TMatrixFRow_const::operator();
  using TMatrixFRow_const::operator[];
  // The cast to the base selects the read access; calling (*this)(i) here would recurse without
  // end. The using declarations above keep the const overloads visible, which these two would
  // otherwise hide.
  float &operator()(int i) { return const_cast<float &>(static_cast<const TMatrixFRow_const &>(*this)(i)); }
  float &operator[](int i) { return (*this)(i); }

  void operator=(float val);
  void operator+=(float val);
  void operator*=(float val);
  void operator=(const TMatrixFRow_const &r);
  // Needed even though the overload above accepts the same argument: without it the compiler would
  // generate a copy assignment, a better match for a TMatrixFRow, and m[i] = m[j] would rebind a
  // temporary instead of copying the row.
  void operator=(const TMatrixFRow &r) { operator=(static_cast<const TMatrixFRow_const &>(r)); }
  void operator=(const TVectorF &vec);
  void operator+=(const TMatrixFRow_const &r);
  void operator*=(const TMatrixFRow_const &r);
};

class TMatrixFColumn_const {
public:
  TMatrixFColumn_const() : fMatrix(nullptr), fColInd(0), fInc(0), fPtr(nullptr) {}
  TMatrixFColumn_const(const TMatrixF &matrix, int col);
  TMatrixFColumn_const(const TMatrixFSym &matrix, int col);
  TMatrixFColumn_const(const TMatrixFColumn_const &trc) = default;
  TMatrixFColumn_const &operator=(const TMatrixFColumn_const &trc) = default;
  virtual ~TMatrixFColumn_const() {}

  const TMatrixFBase *GetMatrix() const { return fMatrix; }
  int GetColIndex() const { return fColInd; }
  int GetInc() const { return fInc; }
  const float *GetPtr() const { return fPtr; }

  // Unlike RowAt, this needs the step, as neighbours in a column lie a whole row apart.
  const float &operator()(int i) const { return matrixkit::detail::ColumnAt(fMatrix, fPtr, i, fInc); }
  const float &operator[](int i) const { return (*this)(i); }

protected:
  const TMatrixFBase *fMatrix;
  int fColInd;
  // Distance in elements from one row to the next: 4 for a 3 by 4 matrix, whose column 1 sits at
  // positions 1, 5 and 9.
  int fInc;
  const float *fPtr;
};

class TMatrixFColumn : public TMatrixFColumn_const {
public:
  TMatrixFColumn() {}
  TMatrixFColumn(TMatrixF &matrix, int col) : TMatrixFColumn_const(matrix, col) {}
  TMatrixFColumn(TMatrixFSym &matrix, int col) : TMatrixFColumn_const(matrix, col) {}
  TMatrixFColumn(const TMatrixFColumn &mc) : TMatrixFColumn_const(mc) {}
  ~TMatrixFColumn() override {}

  float *GetPtr() const { return const_cast<float *>(fPtr); }

  using TMatrixFColumn_const::operator();
  using TMatrixFColumn_const::operator[];
  float &operator()(int i) {
    return const_cast<float &>(static_cast<const TMatrixFColumn_const &>(*this)(i));
  }
  float &operator[](int i) { return (*this)(i); }

  void operator=(float val);
  void operator+=(float val);
  void operator*=(float val);
  void operator=(const TMatrixFColumn_const &c);
  // Keeps the generated copy assignment from rebinding the view, as in TMatrixFRow.
  void operator=(const TMatrixFColumn &c) { operator=(static_cast<const TMatrixFColumn_const &>(c)); }
  void operator=(const TVectorF &vec);
  void operator+=(const TMatrixFColumn_const &c);
  void operator*=(const TMatrixFColumn_const &c);
};

class TMatrixFDiag_const {
public:
  TMatrixFDiag_const() : fMatrix(nullptr), fInc(0), fNdiag(0), fPtr(nullptr) {}
  // Explicit, so a matrix is not silently taken for its diagonal where a view is expected.
  explicit TMatrixFDiag_const(const TMatrixF &matrix);
  explicit TMatrixFDiag_const(const TMatrixFSym &matrix);
  TMatrixFDiag_const(const TMatrixFDiag_const &trc) = default;
  TMatrixFDiag_const &operator=(const TMatrixFDiag_const &trc) = default;
  virtual ~TMatrixFDiag_const() {}

  const TMatrixFBase *GetMatrix() const { return fMatrix; }
  int GetInc() const { return fInc; }
  int GetNdiags() const { return fNdiag; }
  const float *GetPtr() const { return fPtr; }

  const float &operator()(int i) const {
    // The view carries its own element count, so the access gets that as its limit along with the
    // step.
    return matrixkit::detail::CountedAt(fMatrix, fPtr, i, fNdiag, fInc);
  }
  const float &operator[](int i) const { return (*this)(i); }

protected:
  const TMatrixFBase *fMatrix;
  // One row plus one element: 5 for a 3 by 4 matrix, whose diagonal sits at positions 0, 5 and 10.
  int fInc;
  // The smaller of the row and column counts, 3 in that example.
  int fNdiag;
  const float *fPtr;
};

class TMatrixFDiag : public TMatrixFDiag_const {
public:
  TMatrixFDiag() {}
  explicit TMatrixFDiag(TMatrixF &matrix) : TMatrixFDiag_const(matrix) {}
  explicit TMatrixFDiag(TMatrixFSym &matrix) : TMatrixFDiag_const(matrix) {}
  TMatrixFDiag(const TMatrixFDiag &md) : TMatrixFDiag_const(md) {}
  ~TMatrixFDiag() override {}

  float *GetPtr() const { return const_cast<float *>(fPtr); }

  using TMatrixFDiag_const::operator();
  using TMatrixFDiag_const::operator[];
  float &operator()(int i) { return const_cast<float &>(static_cast<const TMatrixFDiag_const &>(*this)(i)); }
  float &operator[](int i) { return (*this)(i); }

  void operator=(float val);
  void operator+=(float val);
  void operator*=(float val);
  void operator=(const TMatrixFDiag_const &d);
  void operator=(const TMatrixFDiag &d) { operator=(static_cast<const TMatrixFDiag_const &>(d)); }
  void operator=(const TVectorF &vec);
  void operator+=(const TMatrixFDiag_const &d);
  void operator*=(const TMatrixFDiag_const &d);
};

// Reads the whole matrix as one run of elements, row after row: in a 3 by 4 matrix, element (1, 2)
// has index 6. This depends on the storage being contiguous, hence the fixed step of 1 in the
// access.
class TMatrixFFlat_const {
public:
  TMatrixFFlat_const() : fMatrix(nullptr), fNelems(0), fPtr(nullptr) {}
  explicit TMatrixFFlat_const(const TMatrixF &matrix);
  explicit TMatrixFFlat_const(const TMatrixFSym &matrix);
  TMatrixFFlat_const(const TMatrixFFlat_const &trc) = default;
  TMatrixFFlat_const &operator=(const TMatrixFFlat_const &trc) = default;
  virtual ~TMatrixFFlat_const() {}

  const TMatrixFBase *GetMatrix() const { return fMatrix; }
  const float *GetPtr() const { return fPtr; }

  const float &operator()(int i) const { return matrixkit::detail::CountedAt(fMatrix, fPtr, i, fNelems, 1); }
  const float &operator[](int i) const { return (*this)(i); }

protected:
  const TMatrixFBase *fMatrix;
  // Rows times columns, the limit for the index; also the full product for a symmetric matrix.
  int fNelems;
  const float *fPtr;
};

class TMatrixFFlat : public TMatrixFFlat_const {
public:
  TMatrixFFlat() {}
  explicit TMatrixFFlat(TMatrixF &matrix) : TMatrixFFlat_const(matrix) {}
  explicit TMatrixFFlat(TMatrixFSym &matrix) : TMatrixFFlat_const(matrix) {}
  TMatrixFFlat(const TMatrixFFlat &mf) : TMatrixFFlat_const(mf) {}
  ~TMatrixFFlat() override {}

  float *GetPtr() const { return const_cast<float *>(fPtr); }

  using TMatrixFFlat_const::operator();
  using TMatrixFFlat_const::operator[];
  float &operator()(int i) { return const_cast<float &>(static_cast<const TMatrixFFlat_const &>(*this)(i)); }
  float &operator[](int i) { return (*this)(i); }

  void operator=(float val);
  void operator+=(float val);
  void operator*=(float val);
  void operator=(const TMatrixFFlat_const &f);
  void operator=(const TMatrixFFlat &f) { operator=(static_cast<const TMatrixFFlat_const &>(f)); }
  void operator=(const TVectorF &vec);
  void operator+=(const TMatrixFFlat_const &f);
  void operator*=(const TMatrixFFlat_const &f);
};

// A rectangular window of consecutive rows and columns, addressed from (0, 0).
class TMatrixFSub_const {
public:
  TMatrixFSub_const() : fMatrix(nullptr), fRowOff(0), fColOff(0), fNrowsSub(0), fNcolsSub(0) {}
  TMatrixFSub_const(const TMatrixF &matrix, int row_lwb, int row_upb, int col_lwb, int col_upb);
  TMatrixFSub_const(const TMatrixFSym &matrix, int row_lwb, int row_upb, int col_lwb, int col_upb);
  TMatrixFSub_const(const TMatrixFSub_const &trc) = default;
  TMatrixFSub_const &operator=(const TMatrixFSub_const &trc) = default;
  virtual ~TMatrixFSub_const() {}

  const TMatrixFBase *GetMatrix() const { return fMatrix; }
  int GetRowOff() const { return fRowOff; }
  int GetColOff() const { return fColOff; }
  int GetNrows() const { return fNrowsSub; }
  int GetNcols() const { return fNcolsSub; }

  const float &operator()(int rown, int coln) const {
    // Takes no element pointer; the element is found through fMatrix from the offsets on each
    // access, with the window's sizes as limits.
    return matrixkit::detail::WindowAt<float>(fMatrix, fRowOff, fColOff, fNrowsSub, fNcolsSub, rown, coln);
  }

protected:
  const TMatrixFBase *fMatrix;
  // Offsets of the window's (0, 0) within the matrix: with lower bounds 0, a window over rows 2 to
  // 4 and columns 1 to 2 has offsets 2 and 1 and is 3 by 2.
  int fRowOff;
  int fColOff;
  int fNrowsSub;
  int fNcolsSub;
};

class TMatrixFSub : public TMatrixFSub_const {
public:
  TMatrixFSub() {}
  TMatrixFSub(TMatrixF &matrix, int row_lwb, int row_upb, int col_lwb, int col_upb)
      : TMatrixFSub_const(matrix, row_lwb, row_upb, col_lwb, col_upb) {}
  TMatrixFSub(TMatrixFSym &matrix, int row_lwb, int row_upb, int col_lwb, int col_upb)
      : TMatrixFSub_const(matrix, row_lwb, row_upb, col_lwb, col_upb) {}
  // Defined in the source file, because it assigns elements as well as binding.
  TMatrixFSub(const TMatrixFSub &ms);
  ~TMatrixFSub() override {}

  using TMatrixFSub_const::operator();
  float &operator()(int rown, int coln) {
    return const_cast<float &>(static_cast<const TMatrixFSub_const &>(*this)(rown, coln));
  }

  void operator=(float val);
  void operator+=(float val);
  void operator*=(float val);
  void operator=(const TMatrixFSub_const &ms);
  void operator=(const TMatrixFSub &ms) { operator=(static_cast<const TMatrixFSub_const &>(ms)); }
  void operator=(const TMatrixFBase &m);
  void operator+=(const TMatrixFSub_const &ms);
  void operator+=(const TMatrixFBase &m);
  // The three overloads taking a matrix or window form a matrix product, while the float one
  // scales each element.
  void operator*=(const TMatrixFSub_const &source);
  void operator*=(const TMatrixF &source);
  void operator*=(const TMatrixFSym &source);
  void Rank1Update(const TVectorF &vec, float alpha);
};

// ---- inline parts of the hot path

inline TMatrixFRow_const::TMatrixFRow_const(const TMatrixF &matrix, int row)
    : fMatrix(nullptr), fRowInd(0), fInc(0), fPtr(nullptr) {
  int rowInd;
  const float *ptr = nullptr;
  // Tries the binding before asking whether the matrix is valid, so the usual m[i] costs a single
  // test; the reason for a failure is worked out only in the cold path below.
  if (__builtin_expect(matrixkit::detail::BindRow(matrix, row, rowInd, ptr), 1)) {
    fRowInd = rowInd;
    fMatrix = &matrix;
    fPtr = ptr;
    fInc = 1;
    return;
  }
  // rowInd is read only when the matrix was valid; for an invalid one the view stays as the
  // initialisers left it.
  if (RowRefused(matrix.IsValid()))
    fRowInd = rowInd; // a bad row keeps its index
}

// Defined here because it returns a view by value and needs the complete class, so code that uses
// m[i] must include this header. A const matrix gives a read-only row.
inline TMatrixFRow_const TMatrixF::operator[](int rown) const { return TMatrixFRow_const(*this, rown); }
// The row is a temporary, but its element access returns a reference into the matrix, so m[i][j] =
// x changes the matrix itself.
inline TMatrixFRow TMatrixF::operator[](int rown) { return TMatrixFRow(*this, rown); }
