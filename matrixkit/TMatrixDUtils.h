/*
 * Lets code read and write part of a dense double matrix through a small object that holds a
 * pointer to the matrix and its position in it, with no elements of its own. Each view comes as a
 * pair: a _const class that binds and reads, and a derived class that is constructed from a
 * non-const matrix and adds writing by casting constness away. Copying a view copies the binding,
 * but assigning to a writable view changes matrix elements. A separate class of static functions
 * converts matrices to and from row-pointer arrays.
 */
#pragma once
// Row, column, diagonal and flat views: small value objects that address one
// line of a dense double matrix in place. m[i][j] is a row view followed by
// the row view's element access.

#include "matrixkit/TMatrixD.h"
#include "matrixkit/detail/ViewAccess.h"

// A declaration is enough, since vectors appear here by reference only.
class TVectorD;

// Read access to one row. The view does not own the matrix, so the matrix has to outlive it, and
// because fPtr is stored at construction, a view must not be used after the matrix storage has
// moved.
class TMatrixDRow_const {
public:
  // An unbound view: null matrix, null pointer and increment 0.
  TMatrixDRow_const() : fMatrix(nullptr), fRowInd(0), fInc(0), fPtr(nullptr) {}
  TMatrixDRow_const(const TMatrixD &matrix, int row);
  TMatrixDRow_const(const TMatrixDSym &matrix, int row);
  TMatrixDRow_const(const TMatrixDRow_const &trc) = default;
  // Rebinds this view to the other's row and leaves the matrix elements alone, in contrast to
  // assignment on TMatrixDRow.
  TMatrixDRow_const &operator=(const TMatrixDRow_const &trc) = default;
  virtual ~TMatrixDRow_const() {}

  const TMatrixDBase *GetMatrix() const { return fMatrix; }
  int GetRowIndex() const { return fRowInd; }
  int GetInc() const { return fInc; }
  const double *GetPtr() const { return fPtr; }

  // Passes no increment, unlike the column access: the elements of a row lie next to each other.
  // The matrix goes along because the view itself stores no length.
  const double &operator()(int i) const { return matrixkit::detail::RowAt(fMatrix, fPtr, i); }
  const double &operator[](int i) const { return (*this)(i); }

protected:
  static void BadRow(const char *method) __attribute__((cold, noinline));
  // The refused binding: fails the check for an invalid matrix (false), or
  // reports the bad row of a valid one (true).
  static bool RowRefused(bool valid) __attribute__((cold, noinline));

  const TMatrixDBase *fMatrix;
  // For a refused row of a valid matrix this holds the refused index while fMatrix stays null, so
  // test fMatrix to see whether the view is bound.
  int fRowInd;
  int fInc;
  // Const even for writable views; the derived class casts when it hands out the pointer.
  const double *fPtr;
};

// Write access to one row. The casts from const are legitimate because its constructors accept a
// non-const matrix or another writable row, so the elements behind fPtr were reachable for writing
// when the view was made.
class TMatrixDRow : public TMatrixDRow_const {
public:
  TMatrixDRow() {}
  TMatrixDRow(TMatrixD &matrix, int row) : TMatrixDRow_const(matrix, row) {}
  TMatrixDRow(TMatrixDSym &matrix, int row) : TMatrixDRow_const(matrix, row) {}
  // Binds to the same row as mr, so writes through either view show in both.
  TMatrixDRow(const TMatrixDRow &mr) : TMatrixDRow_const(mr) {}
  ~TMatrixDRow() override {}

  // Hides the base version. It is const because the view stays unchanged, though the elements it
  // exposes can be modified.
  double *GetPtr() const { return const_cast<double *>(fPtr); }

  using TMatrixDRow_const::operator();
  using TMatrixDRow_const::operator[];
  // The cast to the base class selects the const operator, which keeps the lookup in one place;
  // without it the call would resolve to this same operator and recurse without end.
  double &operator()(int i) { return const_cast<double &>(static_cast<const TMatrixDRow_const &>(*this)(i)); }
  double &operator[](int i) { return (*this)(i); }

  // The writing operators return void, so assignments to a view cannot be chained.
  void operator=(double val);
  void operator+=(double val);
  void operator*=(double val);
  void operator=(const TMatrixDRow_const &r);
  // Must stay declared: otherwise the compiler would supply a copy assignment that calls the base
  // one and rebinds the view instead of copying elements.
  void operator=(const TMatrixDRow &r) { operator=(static_cast<const TMatrixDRow_const &>(r)); }
  void operator=(const TVectorD &vec);
  void operator+=(const TMatrixDRow_const &r);
  void operator*=(const TMatrixDRow_const &r);
};

// Read access to one column, with the same lifetime rule as the row view.
class TMatrixDColumn_const {
public:
  TMatrixDColumn_const() : fMatrix(nullptr), fColInd(0), fInc(0), fPtr(nullptr) {}
  TMatrixDColumn_const(const TMatrixD &matrix, int col);
  TMatrixDColumn_const(const TMatrixDSym &matrix, int col);
  TMatrixDColumn_const(const TMatrixDColumn_const &trc) = default;
  TMatrixDColumn_const &operator=(const TMatrixDColumn_const &trc) = default;
  virtual ~TMatrixDColumn_const() {}

  const TMatrixDBase *GetMatrix() const { return fMatrix; }
  int GetColIndex() const { return fColInd; }
  int GetInc() const { return fInc; }
  const double *GetPtr() const { return fPtr; }

  // Needs fInc because rows are stored contiguously, so neighbours within a column are a whole row
  // apart.
  const double &operator()(int i) const { return matrixkit::detail::ColumnAt(fMatrix, fPtr, i, fInc); }
  const double &operator[](int i) const { return (*this)(i); }

protected:
  const TMatrixDBase *fMatrix;
  int fColInd;
  int fInc;
  const double *fPtr;
};

// Write access to one column; the casts rest on the same non-const constructors as in TMatrixDRow.
class TMatrixDColumn : public TMatrixDColumn_const {
public:
  TMatrixDColumn() {}
  TMatrixDColumn(TMatrixD &matrix, int col) : TMatrixDColumn_const(matrix, col) {}
  TMatrixDColumn(TMatrixDSym &matrix, int col) : TMatrixDColumn_const(matrix, col) {}
  TMatrixDColumn(const TMatrixDColumn &mc) : TMatrixDColumn_const(mc) {}
  ~TMatrixDColumn() override {}

  double *GetPtr() const { return const_cast<double *>(fPtr); }

  using TMatrixDColumn_const::operator();
  using TMatrixDColumn_const::operator[];
  double &operator()(int i) {
    return const_cast<double &>(static_cast<const TMatrixDColumn_const &>(*this)(i));
  }
  double &operator[](int i) { return (*this)(i); }

  void operator=(double val);
  void operator+=(double val);
  void operator*=(double val);
  void operator=(const TMatrixDColumn_const &c);
  // Declared for the same reason as in the row view: it turns what would be a rebinding into a
  // copy of elements.
  void operator=(const TMatrixDColumn &c) { operator=(static_cast<const TMatrixDColumn_const &>(c)); }
  void operator=(const TVectorD &vec);
  void operator+=(const TMatrixDColumn_const &c);
  void operator*=(const TMatrixDColumn_const &c);
};

// Read access to the main diagonal, indexed by one number.
class TMatrixDDiag_const {
public:
  TMatrixDDiag_const() : fMatrix(nullptr), fInc(0), fNdiag(0), fPtr(nullptr) {}
  // Explicit, so that a matrix passed where a diagonal is expected does not silently turn into a
  // view.
  explicit TMatrixDDiag_const(const TMatrixD &matrix);
  explicit TMatrixDDiag_const(const TMatrixDSym &matrix);
  TMatrixDDiag_const(const TMatrixDDiag_const &trc) = default;
  TMatrixDDiag_const &operator=(const TMatrixDDiag_const &trc) = default;
  virtual ~TMatrixDDiag_const() {}

  const TMatrixDBase *GetMatrix() const { return fMatrix; }
  int GetInc() const { return fInc; }
  int GetNdiags() const { return fNdiag; }
  const double *GetPtr() const { return fPtr; }

  const double &operator()(int i) const {
    // Hands over the stored element count as well as the step, so the access does not have to
    // derive the diagonal's length from the matrix shape.
    return matrixkit::detail::CountedAt(fMatrix, fPtr, i, fNdiag, fInc);
  }
  const double &operator[](int i) const { return (*this)(i); }

protected:
  const TMatrixDBase *fMatrix;
  int fInc;
  // Number of diagonal elements; 0 in an unbound view.
  int fNdiag;
  const double *fPtr;
};

// Write access to the diagonal. Off-diagonal elements are out of reach of its index operators,
// since one index selects one diagonal element.
class TMatrixDDiag : public TMatrixDDiag_const {
public:
  TMatrixDDiag() {}
  explicit TMatrixDDiag(TMatrixD &matrix) : TMatrixDDiag_const(matrix) {}
  explicit TMatrixDDiag(TMatrixDSym &matrix) : TMatrixDDiag_const(matrix) {}
  TMatrixDDiag(const TMatrixDDiag &md) : TMatrixDDiag_const(md) {}
  ~TMatrixDDiag() override {}

  double *GetPtr() const { return const_cast<double *>(fPtr); }

  using TMatrixDDiag_const::operator();
  using TMatrixDDiag_const::operator[];
  double &operator()(int i) {
    return const_cast<double &>(static_cast<const TMatrixDDiag_const &>(*this)(i));
  }
  double &operator[](int i) { return (*this)(i); }

  void operator=(double val);
  void operator+=(double val);
  void operator*=(double val);
  void operator=(const TMatrixDDiag_const &d);
  // Keeps assignment between two writable diagonals a copy of elements; the base class on its own
  // would rebind.
  void operator=(const TMatrixDDiag &d) { operator=(static_cast<const TMatrixDDiag_const &>(d)); }
  void operator=(const TVectorD &vec);
  void operator+=(const TMatrixDDiag_const &d);
  void operator*=(const TMatrixDDiag_const &d);
};

// Read access to all elements as one sequence, whatever the row and column bounds of the matrix.
class TMatrixDFlat_const {
public:
  TMatrixDFlat_const() : fMatrix(nullptr), fNelems(0), fPtr(nullptr) {}
  explicit TMatrixDFlat_const(const TMatrixD &matrix);
  explicit TMatrixDFlat_const(const TMatrixDSym &matrix);
  TMatrixDFlat_const(const TMatrixDFlat_const &trc) = default;
  TMatrixDFlat_const &operator=(const TMatrixDFlat_const &trc) = default;
  virtual ~TMatrixDFlat_const() {}

  const TMatrixDBase *GetMatrix() const { return fMatrix; }
  const double *GetPtr() const { return fPtr; }

  // The step is the constant 1, which is why this class, unlike the other line views, has no
  // increment member.
  const double &operator()(int i) const { return matrixkit::detail::CountedAt(fMatrix, fPtr, i, fNelems, 1); }
  const double &operator[](int i) const { return (*this)(i); }

protected:
  const TMatrixDBase *fMatrix;
  int fNelems;
  const double *fPtr;
};

// Write access to the flat sequence.
class TMatrixDFlat : public TMatrixDFlat_const {
public:
  TMatrixDFlat() {}
  explicit TMatrixDFlat(TMatrixD &matrix) : TMatrixDFlat_const(matrix) {}
  explicit TMatrixDFlat(TMatrixDSym &matrix) : TMatrixDFlat_const(matrix) {}
  TMatrixDFlat(const TMatrixDFlat &mf) : TMatrixDFlat_const(mf) {}
  ~TMatrixDFlat() override {}

  double *GetPtr() const { return const_cast<double *>(fPtr); }

  using TMatrixDFlat_const::operator();
  using TMatrixDFlat_const::operator[];
  double &operator()(int i) {
    return const_cast<double &>(static_cast<const TMatrixDFlat_const &>(*this)(i));
  }
  double &operator[](int i) { return (*this)(i); }

  void operator=(double val);
  void operator+=(double val);
  void operator*=(double val);
  void operator=(const TMatrixDFlat_const &f);
  // Forwards so that flat views of two matrices copy elements, not the binding.
  void operator=(const TMatrixDFlat &f) { operator=(static_cast<const TMatrixDFlat_const &>(f)); }
  void operator=(const TVectorD &vec);
  void operator+=(const TMatrixDFlat_const &f);
  void operator*=(const TMatrixDFlat_const &f);
};

// A rectangular window of consecutive rows and columns, addressed from (0, 0).
class TMatrixDSub_const {
public:
  // An unbound window has no rows and no columns.
  TMatrixDSub_const() : fMatrix(nullptr), fRowOff(0), fColOff(0), fNrowsSub(0), fNcolsSub(0) {}
  TMatrixDSub_const(const TMatrixD &matrix, int row_lwb, int row_upb, int col_lwb, int col_upb);
  TMatrixDSub_const(const TMatrixDSym &matrix, int row_lwb, int row_upb, int col_lwb, int col_upb);
  TMatrixDSub_const(const TMatrixDSub_const &trc) = default;
  TMatrixDSub_const &operator=(const TMatrixDSub_const &trc) = default;
  virtual ~TMatrixDSub_const() {}

  const TMatrixDBase *GetMatrix() const { return fMatrix; }
  int GetRowOff() const { return fRowOff; }
  int GetColOff() const { return fColOff; }
  int GetNrows() const { return fNrowsSub; }
  int GetNcols() const { return fNcolsSub; }

  const double &operator()(int rown, int coln) const {
    // Passes the offsets and the matrix on each access; a window stores no element pointer, unlike
    // the line views.
    return matrixkit::detail::WindowAt<double>(fMatrix, fRowOff, fColOff, fNrowsSub, fNcolsSub, rown, coln);
  }

protected:
  const TMatrixDBase *fMatrix;
  int fRowOff;
  int fColOff;
  // Extent of the window, not of the matrix behind it.
  int fNrowsSub;
  int fNcolsSub;
};

// Write access to a window. Assignment and += also take a whole matrix, and *= takes a matrix or
// another window.
class TMatrixDSub : public TMatrixDSub_const {
public:
  TMatrixDSub() {}
  TMatrixDSub(TMatrixD &matrix, int row_lwb, int row_upb, int col_lwb, int col_upb)
      : TMatrixDSub_const(matrix, row_lwb, row_upb, col_lwb, col_upb) {}
  TMatrixDSub(TMatrixDSym &matrix, int row_lwb, int row_upb, int col_lwb, int col_upb)
      : TMatrixDSub_const(matrix, row_lwb, row_upb, col_lwb, col_upb) {}
  // Defined out of line because it does more than bind: it also runs an assignment from ms after
  // the base copy.
  TMatrixDSub(const TMatrixDSub &ms);
  ~TMatrixDSub() override {}

  using TMatrixDSub_const::operator();
  double &operator()(int rown, int coln) {
    // Goes through the base class so that reading and writing share one index lookup.
    return const_cast<double &>(static_cast<const TMatrixDSub_const &>(*this)(rown, coln));
  }

  void operator=(double val);
  void operator+=(double val);
  void operator*=(double val);
  void operator=(const TMatrixDSub_const &ms);
  // Without this overload the implicit copy assignment would move the window instead of filling
  // it.
  void operator=(const TMatrixDSub &ms) { operator=(static_cast<const TMatrixDSub_const &>(ms)); }
  void operator=(const TMatrixDBase &m);
  void operator+=(const TMatrixDSub_const &ms);
  void operator+=(const TMatrixDBase &m);
  void operator*=(const TMatrixDSub_const &source);
  void operator*=(const TMatrixD &source);
  void operator*=(const TMatrixDSym &source);
  void Rank1Update(const TVectorD &vec, double alpha);
};

// Conversion to and from row-pointer arrays whose rows and columns are
// addressed from caller-chosen offsets; the allocating forms use malloc and
// are released with FreeNRMatrix and the same offsets.
class TNRConverter {
public:
  TNRConverter() {}
  // There is no state to copy, so the copy operations ignore their argument.
  TNRConverter(const TNRConverter &) {}
  ~TNRConverter() {}
  TNRConverter &operator=(const TNRConverter &) { return *this; }

  // Returns a new array that the caller releases through FreeNRMatrix; the overload with an extra
  // array argument fills existing storage and allocates nothing.
  static float **TMatrixDBaseToNRFloatMatrix(const TMatrixDBase &m, int nrl, int ncl);
  static double **TMatrixDBaseToNRDoubleMatrix(const TMatrixDBase &m, int nrl, int ncl);
  static void TMatrixDBaseToNRFloatMatrix(const TMatrixDBase &m, float **a, int nrl, int ncl);
  static void TMatrixDBaseToNRDoubleMatrix(const TMatrixDBase &m, double **a, int nrl, int ncl);
  // nrh and nch are inclusive upper indices of a, while row_lwb and col_lwb set the index origin
  // of the new matrix, which the caller then owns.
  static TMatrixD *NRFloatMatrixToTMatrixD(float **a, int nrl, int nrh, int ncl, int nch, int row_lwb,
                                           int col_lwb);
  static TMatrixD *NRDoubleMatrixToTMatrixD(double **a, int nrl, int nrh, int ncl, int nch, int row_lwb,
                                            int col_lwb);
  // Needs no size, because both blocks are found from the offsets alone; wrong offsets would hand
  // free a pointer that malloc did not return.
  static void FreeNRMatrix(float **a, int nrl, int ncl);
  static void FreeNRMatrix(double **a, int nrl, int ncl);
};

// ---- inline parts of the hot path

inline TMatrixDRow_const::TMatrixDRow_const(const TMatrixD &matrix, int row)
    : fMatrix(nullptr), fRowInd(0), fInc(0), fPtr(nullptr) {
  // Set by BindRow; it is also read on the refused path below, so BindRow has to fill it in before
  // it refuses a row of a valid matrix.
  int rowInd;
  const double *ptr = nullptr;
  if (__builtin_expect(matrixkit::detail::BindRow(matrix, row, rowInd, ptr), 1)) {
    // Members are filled in only after success, so a refused view keeps its null pointers.
    fRowInd = rowInd;
    fMatrix = &matrix;
    fPtr = ptr;
    fInc = 1;
    return;
  }
  // Only a valid matrix with a bad row yields true; for an invalid matrix the index stays 0.
  if (RowRefused(matrix.IsValid()))
    fRowInd = rowInd; // a bad row keeps its index
}

inline TMatrixDRow_const TMatrixD::operator[](int rown) const { return TMatrixDRow_const(*this, rown); }
// The row view is a temporary, yet m[i][j] = x is sound because the element reference points into
// the matrix storage, not into the view. For the same reason m[i] = 0.0 reaches the whole row.
inline TMatrixDRow TMatrixD::operator[](int rown) { return TMatrixDRow(*this, rown); }
