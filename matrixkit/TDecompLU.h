/*
 * Keeps one square matrix and replaces it in place by its factors. SetMatrix or the matrix
 * constructor stores it in fLU, Decompose factors it there, and the solving and determinant calls
 * then read that storage together with the recorded row interchanges. fLU, fIndex and fSign
 * describe one factorization and must change together.
 */
#pragma once
// LU decomposition with partial pivoting, P*A = L*U: Crout's method with
// implicit row scaling, or Gauss elimination; solving, determinant, inverse
// and the static in-place inversion.

#include "matrixkit/TDecompBase.h"

#include <memory>

class TDecompLU : public TDecompBase {
public:
  TDecompLU();
  explicit TDecompLU(int nrows);
  TDecompLU(int row_lwb, int row_upb);
  TDecompLU(const TMatrixD &a, double tol = 0.0, int implicit = 1);
  TDecompLU(const TDecompLU &another);
  TDecompLU &operator=(const TDecompLU &source);
  ~TDecompLU() override {}

  const TMatrixDBase &GetDecompMatrix() const override { return fLU; }
  int GetNrows() const override { return fLU.GetNrows(); }
  int GetNcols() const override { return fLU.GetNcols(); }
  void Det(double &d1, double &d2) override;
  bool Decompose() override;
  bool Solve(TVectorD &b) override;
  TVectorD Solve(const TVectorD &b, bool &ok) override;
  bool Solve(TMatrixDColumn &b) override;
  bool TransSolve(TVectorD &b) override;
  TVectorD TransSolve(const TVectorD &b, bool &ok) override;
  bool TransSolve(TMatrixDColumn &b) override;
  virtual void SetMatrix(const TMatrixD &a);

  void Invert(TMatrixD &inv);
  TMatrixD Invert();
  TMatrixD GetMatrix();
  TMatrixD &GetLU();
  const int *GetIndex() const { return fIndex.get(); }
  double GetSign() const { return fSign; }

  void Print(const char *option = "") const override;

  static bool DecomposeLUCrout(TMatrixD &lu, int *index, double &sign, double tol, int &nrZeros);
  static bool DecomposeLUGauss(TMatrixD &lu, int *index, double &sign, double tol, int &nrZeros);
  // On failure, which includes any pivot below tol, lu is marked invalid and det stays unwritten.
  static bool InvertLU(TMatrixD &lu, double tol, double *det = nullptr);

private:
  void TakeMatrix(const TMatrixD &a);
  // Readiness, shape and pivot checks of the solving forms.
  bool SolveReady(TLAObject &rhs, int nrows, int rowLwb, const char *shapeLocation,
                  const char *pivotLocation);
  void SolveInPlace(double *b, int inc) const;
  void TransSolveInPlace(double *b, int inc) const;

  int fImplicitPivot;
  int fIndexLength;
  // Entry j is the row exchanged with row j at step j, so the exchanges must be replayed in order;
  // it is not a permutation vector.
  std::unique_ptr<int[]> fIndex;
  double fSign;
  // After Decompose, U lies on and above the diagonal and L's multipliers below it; L's unit
  // diagonal is implied.
  TMatrixD fLU;
};
