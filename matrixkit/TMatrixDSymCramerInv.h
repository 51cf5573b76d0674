#pragma once
// In-place inversion of symmetric matrices of order 2 to 6 by cofactor
// formulas: no pivot search beyond the 3x3 case, no tolerance; singular only
// when the determinant is exactly zero.

class TMatrixDSym;

class TMatrixDSymCramerInv {
public:
  TMatrixDSymCramerInv() {}
  TMatrixDSymCramerInv(const TMatrixDSymCramerInv &) {}
  TMatrixDSymCramerInv &operator=(const TMatrixDSymCramerInv &) { return *this; }
  virtual ~TMatrixDSymCramerInv() {}

  static bool Inv2x2(TMatrixDSym &m, double *determ);
  static bool Inv3x3(TMatrixDSym &m, double *determ);
  static bool Inv4x4(TMatrixDSym &m, double *determ);
  static bool Inv5x5(TMatrixDSym &m, double *determ);
  static bool Inv6x6(TMatrixDSym &m, double *determ);
};
