#pragma once
// Singular value decomposition A = U*S*V^T of a matrix with at least as many
// rows as columns: Householder bidiagonalisation, then the implicit-shift QR
// iteration on the bidiagonal matrix. Solves with small singular values cut
// off (minimum-norm least squares), condition number, |det A|, inverse.

#include "matrixkit/TDecompBase.h"

class TDecompSVD : public TDecompBase {
public:
  TDecompSVD() {}
  TDecompSVD(int nrows, int ncols);
  TDecompSVD(int row_lwb, int row_upb, int col_lwb, int col_upb);
  TDecompSVD(const TMatrixD &a, double tol = 0.0);
  TDecompSVD(const TDecompSVD &another);
  TDecompSVD &operator=(const TDecompSVD &source);
  ~TDecompSVD() override {}

  const TMatrixDBase &GetDecompMatrix() const override { return fU; }
  int GetNrows() const override { return fU.GetNrows(); }
  int GetNcols() const override { return fV.GetNcols(); }
  double Condition() override;
  void Det(double &d1, double &d2) override;
  bool Decompose() override;
  bool Solve(TVectorD &b) override;
  TVectorD Solve(const TVectorD &b, bool &ok) override;
  bool Solve(TMatrixDColumn &cb) override;
  bool TransSolve(TVectorD &b) override;
  TVectorD TransSolve(const TVectorD &b, bool &ok) override;
  bool TransSolve(TMatrixDColumn &cb) override;
  virtual void SetMatrix(const TMatrixD &a);

  const TMatrixD &GetU();
  const TMatrixD &GetV();
  const TVectorD &GetSig();
  TMatrixD GetMatrix();

  bool Invert(TMatrixD &inv);
  TMatrixD Invert();

  void Print(const char *option = "") const override;

  static bool Bidiagonalize(TMatrixD &v, TMatrixD &u, TVectorD &d, TVectorD &e);
  static bool Diagonalize(TMatrixD &v, TMatrixD &u, TVectorD &d, TVectorD &e);
  static void SortSingular(TMatrixD &v, TMatrixD &u, TVectorD &d);
  static void Diag_1(TMatrixD &v, TVectorD &d, TVectorD &e, int k);
  static void Diag_2(TVectorD &d, TVectorD &e, int k, int l);
  static void Diag_3(TMatrixD &v, TMatrixD &u, TVectorD &d, TVectorD &e, int k, int l);

private:
  bool Shape(int nrows, int ncols, const char *location);
  void TakeMatrix(const TMatrixD &a, const char *location);
  // The solves with their checks (readiness, shape); owner is what a failure
  // invalidates, b and inc address the right-hand side's elements.
  bool SolveReady(TLAObject &owner, int nrows, int lwb, double *b, int inc, const char *location);
  bool TransSolveReady(TLAObject &owner, int nrows, int lwb, double *b, int inc, const char *location);
  void SolveInPlace(double *b, int inc) const;
  void TransSolveInPlace(double *b, int inc) const;

  TMatrixD fU;
  TMatrixD fV;
  TVectorD fSig;
};
