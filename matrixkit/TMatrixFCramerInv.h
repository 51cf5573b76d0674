#pragma once
// In-place inversion of general float matrices of 2 to 6 rows by cofactor
// formulas: no pivot search beyond 3x3, no tolerance; singular only when the
// determinant is exactly zero. Higher minors and the determinant are double.

class TMatrixF;

class TMatrixFCramerInv {
public:
  TMatrixFCramerInv() {}
  TMatrixFCramerInv(const TMatrixFCramerInv &) {}
  TMatrixFCramerInv &operator=(const TMatrixFCramerInv &) { return *this; }
  virtual ~TMatrixFCramerInv() {}

  static bool Inv2x2(TMatrixF &m, double *determ);
  static bool Inv3x3(TMatrixF &m, double *determ);
  static bool Inv4x4(TMatrixF &m, double *determ);
  static bool Inv5x5(TMatrixF &m, double *determ);
  static bool Inv6x6(TMatrixF &m, double *determ);
};
