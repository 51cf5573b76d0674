#pragma once
// QR decomposition by Householder reflections, A = Q*R, for a matrix with at
// least as many rows as columns: least-squares solving, the transposed solve
// of a square matrix, |det A| and the (least-squares) inverse.

#include "matrixkit/TDecompBase.h"

class TDecompQRH : public TDecompBase {
public:
  TDecompQRH() {}
  TDecompQRH(int nrows, int ncols);
  TDecompQRH(int row_lwb, int row_upb, int col_lwb, int col_upb);
  TDecompQRH(const TMatrixD &a, double tol = 0.0);
  TDecompQRH(const TDecompQRH &another);
  TDecompQRH &operator=(const TDecompQRH &source);
  ~TDecompQRH() override {}

  const TMatrixDBase &GetDecompMatrix() const override { return fR; }
  int GetNrows() const override { return fQ.GetNrows(); }
  int GetNcols() const override { return fQ.GetNcols(); }
  void Det(double &d1, double &d2) override;
  bool Decompose() override;
  bool Solve(TVectorD &b) override;
  TVectorD Solve(const TVectorD &b, bool &ok) override;
  bool Solve(TMatrixDColumn &cb) override;
  bool TransSolve(TVectorD &b) override;
  TVectorD TransSolve(const TVectorD &b, bool &ok) override;
  bool TransSolve(TMatrixDColumn &cb) override;

  virtual const TMatrixD &GetQ();
  virtual const TMatrixD &GetR();
  virtual const TVectorD &GetUp();
  virtual const TVectorD &GetW();
  virtual void SetMatrix(const TMatrixD &a);

  bool Invert(TMatrixD &inv);
  TMatrixD Invert();

  void Print(const char *option = "") const override;

  static bool QRH(TMatrixD &q, TVectorD &diagonal, TVectorD &up, TVectorD &w, double tol);

private:
  bool Shape(int nrows, int ncols, const char *location);
  void TakeMatrix(const TMatrixD &a, const char *location);
  int NrReflections() const;
  // The solves with their checks (readiness, shape, pivots); owner is what a
  // failure invalidates, p and inc address the right-hand side's elements.
  template <class Target>
  bool SolveReady(Target &target, TLAObject &owner, int nrows, int lwb, double *p, int inc,
                  const char *shapeLocation, const char *pivotLocation);
  template <class Target>
  bool TransSolveReady(Target &target, TLAObject &owner, int nrows, int lwb, double *p, int inc,
                       const char *shapeLocation, const char *pivotLocation);
  bool BackSubstitute(double *b, int inc, const char *location);
  bool ForwardSubstitute(double *b, int inc, const char *location);

  TMatrixD fQ;
  TMatrixD fR;
  TVectorD fUp;
  TVectorD fW;
};
