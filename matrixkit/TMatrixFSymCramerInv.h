#pragma once
// In-place inversion of float symmetric matrices of order 2 to 6 by cofactor
// formulas: no pivot search beyond the 3x3 case, no tolerance; singular only
// when the determinant is exactly zero. The 2x2 minors are formed in single
// precision, everything above them in double; the determinant is reported as
// a double.

class TMatrixFSym;

class TMatrixFSymCramerInv {
public:
  TMatrixFSymCramerInv() {}
  TMatrixFSymCramerInv(const TMatrixFSymCramerInv &) {}
  TMatrixFSymCramerInv &operator=(const TMatrixFSymCramerInv &) { return *this; }
  virtual ~TMatrixFSymCramerInv() {}

  static bool Inv2x2(TMatrixFSym &m, double *determ);
  static bool Inv3x3(TMatrixFSym &m, double *determ);
  static bool Inv4x4(TMatrixFSym &m, double *determ);
  static bool Inv5x5(TMatrixFSym &m, double *determ);
  static bool Inv6x6(TMatrixFSym &m, double *determ);
};
