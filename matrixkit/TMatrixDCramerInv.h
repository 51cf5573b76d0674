#pragma once
// In-place inversion of general matrices of 2 to 6 rows by cofactor formulas:
// no pivot search, no tolerance; singular only when the determinant is
// exactly zero.

class TMatrixD;

class TMatrixDCramerInv {
public:
  TMatrixDCramerInv() {}
  TMatrixDCramerInv(const TMatrixDCramerInv &) {}
  TMatrixDCramerInv &operator=(const TMatrixDCramerInv &) { return *this; }
  virtual ~TMatrixDCramerInv() {}

  static bool Inv2x2(TMatrixD &m, double *determ);
  static bool Inv3x3(TMatrixD &m, double *determ);
  static bool Inv4x4(TMatrixD &m, double *determ);
  static bool Inv5x5(TMatrixD &m, double *determ);
  static bool Inv6x6(TMatrixD &m, double *determ);
};
