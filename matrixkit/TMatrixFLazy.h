#pragma once
// The single-precision lazy matrices: the float twins of TMatrixDLazy.h. They
// run the shared recipes (detail/LazyKernels.h) with float elements: the Haar
// level factor is rounded to float at every level, Hilbert values are
// computed in double and rounded when stored.

#include "matrixkit/TMatrixDLazy.h"

class TMatrixF;
class TMatrixFSym;

class TMatrixFLazy : public TLAObject {
public:
  TMatrixFLazy() : fRowUpb(0), fRowLwb(0), fColUpb(0), fColLwb(0) {}
  TMatrixFLazy(int nrows, int ncols) : fRowUpb(nrows - 1), fRowLwb(0), fColUpb(ncols - 1), fColLwb(0) {}
  TMatrixFLazy(int row_lwb, int row_upb, int col_lwb, int col_upb)
      : fRowUpb(row_upb), fRowLwb(row_lwb), fColUpb(col_upb), fColLwb(col_lwb) {}
  // A fresh object part; the bounds come along, so the copy fills the same shape.
  TMatrixFLazy(const TMatrixFLazy &another)
      : TLAObject(), fRowUpb(another.fRowUpb), fRowLwb(another.fRowLwb), fColUpb(another.fColUpb),
        fColLwb(another.fColLwb) {}
  // A lazy matrix never changes after construction.
  TMatrixFLazy &operator=(const TMatrixFLazy &) { return *this; }
  ~TMatrixFLazy() override {}

  int GetRowLwb() const { return fRowLwb; }
  int GetRowUpb() const { return fRowUpb; }
  int GetColLwb() const { return fColLwb; }
  int GetColUpb() const { return fColUpb; }

  // Writes every element of m, whose shape the caller has made the lazy one.
  virtual void FillIn(TMatrixF &m) const = 0;

protected:
  int fRowUpb;
  int fRowLwb;
  int fColUpb;
  int fColLwb;
};

class TMatrixFSymLazy : public TLAObject {
public:
  TMatrixFSymLazy() : fRowUpb(0), fRowLwb(0) {}
  explicit TMatrixFSymLazy(int nrows) : fRowUpb(nrows - 1), fRowLwb(0) {}
  TMatrixFSymLazy(int row_lwb, int row_upb) : fRowUpb(row_upb), fRowLwb(row_lwb) {}
  TMatrixFSymLazy(const TMatrixFSymLazy &another)
      : TLAObject(), fRowUpb(another.fRowUpb), fRowLwb(another.fRowLwb) {}
  TMatrixFSymLazy &operator=(const TMatrixFSymLazy &) { return *this; }
  ~TMatrixFSymLazy() override {}

  int GetRowLwb() const { return fRowLwb; }
  int GetRowUpb() const { return fRowUpb; }

  virtual void FillIn(TMatrixFSym &m) const = 0;

protected:
  int fRowUpb;
  int fRowLwb;
};

class THaarMatrixF : public TMatrixFLazy {
public:
  THaarMatrixF() {}
  // 2^order rows (order 1 to 30) and no_cols columns, all 2^order when no_cols is 0.
  THaarMatrixF(int order, int no_cols);
  THaarMatrixF(const THaarMatrixF &another) : TMatrixFLazy(another) {}
  THaarMatrixF &operator=(const THaarMatrixF &) { return *this; }
  ~THaarMatrixF() override {}

  void FillIn(TMatrixF &m) const override;
};

class THilbertMatrixF : public TMatrixFLazy {
public:
  THilbertMatrixF() {}
  THilbertMatrixF(int no_rows, int no_cols);
  THilbertMatrixF(int row_lwb, int row_upb, int col_lwb, int col_upb);
  THilbertMatrixF(const THilbertMatrixF &another) : TMatrixFLazy(another) {}
  THilbertMatrixF &operator=(const THilbertMatrixF &) { return *this; }
  ~THilbertMatrixF() override {}

  void FillIn(TMatrixF &m) const override;
};

class THilbertMatrixFSym : public TMatrixFSymLazy {
public:
  THilbertMatrixFSym() {}
  explicit THilbertMatrixFSym(int no_rows);
  THilbertMatrixFSym(int row_lwb, int row_upb);
  THilbertMatrixFSym(const THilbertMatrixFSym &another) : TMatrixFSymLazy(another) {}
  THilbertMatrixFSym &operator=(const THilbertMatrixFSym &) { return *this; }
  ~THilbertMatrixFSym() override {}

  void FillIn(TMatrixFSym &m) const override;
};

// m's columns become the first columns of the orthonormal Haar basis of its row count.
void MakeHaarMat(TMatrixF &m);
// m(i, j) = 1 / (i + j + 1), i and j counted by position from 0.
void MakeHilbertMat(TMatrixF &m);
void MakeHilbertMat(TMatrixFSym &m);
