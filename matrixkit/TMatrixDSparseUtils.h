/*
 * Provides lightweight handles onto one row or onto the diagonal of a sparse matrix, each as a
 * read-only base class with a writable class derived from it. A handle holds plain pointers and
 * owns nothing, so the matrix must outlive it. Reads go through the base's const operator; the
 * writable classes add an operator that returns a reference, plus operators that act on the whole
 * row or diagonal.
 */
#pragma once
// Row and diagonal views of a sparse matrix. Reading an element that is not
// stored gives 0.0; writing one first inserts it into the matrix's storage,
// which replaces the matrix's arrays (other views of it are stale then).

#include "matrixkit/TMatrixDBase.h"

class TMatrixDSparse;
class TVectorD;

class TMatrixDSparseRow_const {
public:
  TMatrixDSparseRow_const() : fMatrix(nullptr), fRowInd(0), fNindex(0), fColPtr(nullptr), fDataPtr(nullptr) {}
  TMatrixDSparseRow_const(const TMatrixDSparse &matrix, int row);
  TMatrixDSparseRow_const(const TMatrixDSparseRow_const &trc) = default;
  // Copies the pointers and so binds this view to the other's row; no matrix element changes.
  TMatrixDSparseRow_const &operator=(const TMatrixDSparseRow_const &trc) = default;
  virtual ~TMatrixDSparseRow_const() {}

  const TMatrixDBase *GetMatrix() const { return fMatrix; }
  int GetRowIndex() const { return fRowInd; }
  int GetNindex() const { return fNindex; }
  const int *GetColPtr() const { return fColPtr; }
  const double *GetDataPtr() const { return fDataPtr; }

  double operator()(int i) const;
  double operator[](int i) const { return (*this)(i); }

protected:
  const TMatrixDBase *fMatrix;
  int fRowInd;
  int fNindex;
  const int *fColPtr;
  const double *fDataPtr;
};

class TMatrixDSparseRow : public TMatrixDSparseRow_const {
public:
  TMatrixDSparseRow() {}
  TMatrixDSparseRow(TMatrixDSparse &matrix, int row);
  TMatrixDSparseRow(const TMatrixDSparseRow &mr);

  // The base keeps the pointer const. This class is bound from a non-const matrix, which is what
  // permits the cast.
  double *GetDataPtr() const { return const_cast<double *>(fDataPtr); }

  // Declaring the writable overload hides the base's operator(), so the reading form is restated
  // here.
  double operator()(int i) const { return TMatrixDSparseRow_const::operator()(i); }
  double &operator()(int i);
  double operator[](int i) const { return (*this)(i); }
  // The overload follows the constness of the view, not the use: v[i] on a non-const view lands
  // here even when the value is only read.
  double &operator[](int i) { return (*this)(i); }

  void operator=(double val);
  void operator+=(double val);
  void operator*=(double val);

  void operator=(const TMatrixDSparseRow_const &r);
  // Without this overload the compiler would supply a copy assignment that merely copies the
  // pointers; the cast selects the overload above instead.
  void operator=(const TMatrixDSparseRow &r) { operator=(static_cast<const TMatrixDSparseRow_const &>(r)); }
  void operator=(const TVectorD &vec);
  void operator+=(const TMatrixDSparseRow_const &r);
  void operator*=(const TMatrixDSparseRow_const &r);

private:
  TMatrixDSparse &Matrix() const;
  void Rebind();
};

class TMatrixDSparseDiag_const {
public:
  TMatrixDSparseDiag_const() : fMatrix(nullptr), fNdiag(0), fDataPtr(nullptr) {}
  explicit TMatrixDSparseDiag_const(const TMatrixDSparse &matrix);
  TMatrixDSparseDiag_const(const TMatrixDSparseDiag_const &trc) = default;
  TMatrixDSparseDiag_const &operator=(const TMatrixDSparseDiag_const &trc) = default;
  virtual ~TMatrixDSparseDiag_const() {}

  const TMatrixDBase *GetMatrix() const { return fMatrix; }
  const double *GetDataPtr() const { return fDataPtr; }
  int GetNdiags() const { return fNdiag; }

  double operator()(int i) const;
  double operator[](int i) const { return (*this)(i); }

protected:
  const TMatrixDBase *fMatrix;
  int fNdiag;
  const double *fDataPtr;
};

class TMatrixDSparseDiag : public TMatrixDSparseDiag_const {
public:
  TMatrixDSparseDiag() {}
  explicit TMatrixDSparseDiag(TMatrixDSparse &matrix);
  TMatrixDSparseDiag(const TMatrixDSparseDiag &md);

  double *GetDataPtr() const { return const_cast<double *>(fDataPtr); }

  double operator()(int i) const { return TMatrixDSparseDiag_const::operator()(i); }
  double &operator()(int i);
  double operator[](int i) const { return (*this)(i); }
  double &operator[](int i) { return (*this)(i); }

  void operator=(double val);
  void operator+=(double val);
  void operator*=(double val);

  void operator=(const TMatrixDSparseDiag_const &d);
  // Replaces the implicit copy assignment, as in the row view, so d1 = d2 does not just rebind d1.
  void operator=(const TMatrixDSparseDiag &d) { operator=(static_cast<const TMatrixDSparseDiag_const &>(d)); }
  void operator=(const TVectorD &vec);
  void operator+=(const TMatrixDSparseDiag_const &d);
  void operator*=(const TMatrixDSparseDiag_const &d);

private:
  TMatrixDSparse &Matrix() const;
};
