#pragma once
// Bunch-Kaufman decomposition A = U * D * U^T of a symmetric, possibly
// indefinite matrix (D block diagonal with 1x1 and 2x2 blocks); solving and
// the inverse. Every inversion of a symmetric matrix goes through it.

#include "matrixkit/TDecompBase.h"
#include "matrixkit/TMatrixDSym.h"

#include <memory>

class TDecompBK : public TDecompBase {
public:
  TDecompBK() : fIpivLength(0) {}
  explicit TDecompBK(int nrows);
  TDecompBK(int row_lwb, int row_upb);
  TDecompBK(const TMatrixDSym &a, double tol = 0.0);
  TDecompBK(const TDecompBK &another);
  TDecompBK &operator=(const TDecompBK &source);
  ~TDecompBK() override {}

  const TMatrixDBase &GetDecompMatrix() const override { return fU; }
  int GetNrows() const override { return fU.GetNrows(); }
  int GetNcols() const override { return fU.GetNcols(); }
  void Det(double &d1, double &d2) override;
  bool Decompose() override;
  bool Solve(TVectorD &b) override;
  TVectorD Solve(const TVectorD &b, bool &ok) override;
  bool Solve(TMatrixDColumn &b) override;
  bool TransSolve(TVectorD &b) override { return Solve(b); }
  TVectorD TransSolve(const TVectorD &b, bool &ok) override { return Solve(b, ok); }
  bool TransSolve(TMatrixDColumn &b) override { return Solve(b); }
  virtual void SetMatrix(const TMatrixDSym &a);

  void Invert(TMatrixDSym &inv);
  TMatrixDSym Invert();
  TMatrixD &GetU();
  const int *GetIpiv() const { return fIpiv.get(); }
  int GetIpivLength() const { return fIpivLength; }

  void Print(const char *option = "") const override;

private:
  void TakeElements(const TMatrixDSym &a);
  bool SolveStrided(double *b, int inc, TLAObject &rhs, int nrows, int rowLwb, const char *shapeLocation);

  int fIpivLength;
  std::unique_ptr<int[]> fIpiv;
  TMatrixD fU;
};
