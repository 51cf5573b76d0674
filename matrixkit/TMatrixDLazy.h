#pragma once
// Lazy matrices: a matrix told by its index ranges and a recipe, holding no
// elements. A real matrix of the same ranges is filled from one when it is
// constructed or assigned from it. The recipes (orthonormal Haar basis,
// Hilbert matrix) also exist as free functions that fill a matrix in place.
//
// The recipes and the bounds rules are templates on the matrix type
// (detail/LazyKernels.h), so the single-precision lazy classes run the very
// same code.

#include "matrixkit/TLAObject.h"

class TMatrixD;
class TMatrixDSym;

class TMatrixDLazy : public TLAObject {
public:
  TMatrixDLazy() : fRowUpb(0), fRowLwb(0), fColUpb(0), fColLwb(0) {}
  TMatrixDLazy(int nrows, int ncols) : fRowUpb(nrows - 1), fRowLwb(0), fColUpb(ncols - 1), fColLwb(0) {}
  TMatrixDLazy(int row_lwb, int row_upb, int col_lwb, int col_upb)
      : fRowUpb(row_upb), fRowLwb(row_lwb), fColUpb(col_upb), fColLwb(col_lwb) {}
  // A fresh object part; the bounds come along, so the copy fills the same shape.
  TMatrixDLazy(const TMatrixDLazy &another)
      : TLAObject(), fRowUpb(another.fRowUpb), fRowLwb(another.fRowLwb), fColUpb(another.fColUpb),
        fColLwb(another.fColLwb) {}
  // A lazy matrix never changes after construction.
  TMatrixDLazy &operator=(const TMatrixDLazy &) { return *this; }
  ~TMatrixDLazy() override {}

  int GetRowLwb() const { return fRowLwb; }
  int GetRowUpb() const { return fRowUpb; }
  int GetColLwb() const { return fColLwb; }
  int GetColUpb() const { return fColUpb; }

  // Writes every element of m, whose shape the caller has made the lazy one.
  virtual void FillIn(TMatrixD &m) const = 0;

protected:
  int fRowUpb;
  int fRowLwb;
  int fColUpb;
  int fColLwb;
};

class TMatrixDSymLazy : public TLAObject {
public:
  TMatrixDSymLazy() : fRowUpb(0), fRowLwb(0) {}
  explicit TMatrixDSymLazy(int nrows) : fRowUpb(nrows - 1), fRowLwb(0) {}
  TMatrixDSymLazy(int row_lwb, int row_upb) : fRowUpb(row_upb), fRowLwb(row_lwb) {}
  TMatrixDSymLazy(const TMatrixDSymLazy &another)
      : TLAObject(), fRowUpb(another.fRowUpb), fRowLwb(another.fRowLwb) {}
  TMatrixDSymLazy &operator=(const TMatrixDSymLazy &) { return *this; }
  ~TMatrixDSymLazy() override {}

  int GetRowLwb() const { return fRowLwb; }
  int GetRowUpb() const { return fRowUpb; }

  virtual void FillIn(TMatrixDSym &m) const = 0;

protected:
  int fRowUpb;
  int fRowLwb;
};

class THaarMatrixD : public TMatrixDLazy {
public:
  THaarMatrixD() {}
  // 2^order rows (order 1 to 30) and no_cols columns, all 2^order when no_cols is 0.
  THaarMatrixD(int order, int no_cols);
  THaarMatrixD(const THaarMatrixD &another) : TMatrixDLazy(another) {}
  THaarMatrixD &operator=(const THaarMatrixD &) { return *this; }
  ~THaarMatrixD() override {}

  void FillIn(TMatrixD &m) const override;
};

class THilbertMatrixD : public TMatrixDLazy {
public:
  THilbertMatrixD() {}
  THilbertMatrixD(int no_rows, int no_cols);
  THilbertMatrixD(int row_lwb, int row_upb, int col_lwb, int col_upb);
  THilbertMatrixD(const THilbertMatrixD &another) : TMatrixDLazy(another) {}
  THilbertMatrixD &operator=(const THilbertMatrixD &) { return *this; }
  ~THilbertMatrixD() override {}

  void FillIn(TMatrixD &m) const override;
};

class THilbertMatrixDSym : public TMatrixDSymLazy {
public:
  THilbertMatrixDSym() {}
  explicit THilbertMatrixDSym(int no_rows);
  THilbertMatrixDSym(int row_lwb, int row_upb);
  THilbertMatrixDSym(const THilbertMatrixDSym &another) : TMatrixDSymLazy(another) {}
  THilbertMatrixDSym &operator=(const THilbertMatrixDSym &) { return *this; }
  ~THilbertMatrixDSym() override {}

  void FillIn(TMatrixDSym &m) const override;
};

// m's columns become the first columns of the orthonormal Haar basis of its row count.
void MakeHaarMat(TMatrixD &m);
// m(i, j) = 1 / (i + j + 1), i and j counted by position from 0.
void MakeHilbertMat(TMatrixD &m);
void MakeHilbertMat(TMatrixDSym &m);
