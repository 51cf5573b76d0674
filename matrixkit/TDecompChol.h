#pragma once
// Cholesky decomposition A = U^T * U of a symmetric positive-definite matrix,
// U upper triangular; solving, determinant, inverse, and the normal
// equations of linear least squares.

#include "matrixkit/TDecompBase.h"
#include "matrixkit/TMatrixDSym.h"

class TDecompChol : public TDecompBase {
public:
  TDecompChol() {}
  explicit TDecompChol(int nrows);
  TDecompChol(int row_lwb, int row_upb);
  TDecompChol(const TMatrixDSym &a, double tol = 0.0);
  TDecompChol(const TMatrixD &a, double tol = 0.0);
  TDecompChol(const TDecompChol &another);
  TDecompChol &operator=(const TDecompChol &source);
  ~TDecompChol() override {}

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
  TMatrixDSym GetMatrix();
  const TMatrixD &GetU() const { return fU; }

  void Print(const char *option = "") const override;

private:
  void TakeElements(const TMatrixDBase &a);
  // The solve on b[0], b[inc], ...: readiness, shape and pivot checks, then
  // forward and back substitution.
  bool SolveStrided(double *b, int inc, TLAObject &rhs, int nrows, int rowLwb, const char *shapeLocation,
                    const char *pivotLocation);

  TMatrixD fU;
};

TVectorD NormalEqn(const TMatrixD &A, const TVectorD &b);
TVectorD NormalEqn(const TMatrixD &A, const TVectorD &b, const TVectorD &std);
TMatrixD NormalEqn(const TMatrixD &A, const TMatrixD &B);
TMatrixD NormalEqn(const TMatrixD &A, const TMatrixD &B, const TVectorD &std);
