#pragma once
// Eigenvalues and orthonormal eigenvectors of a real symmetric matrix:
// Householder reduction to tridiagonal form, implicit QL iteration, then the
// eigenvalues in non-increasing order.

#include "matrixkit/TMatrixDSym.h"

class TMatrixDSymEigen {
public:
  TMatrixDSymEigen() {}
  explicit TMatrixDSymEigen(const TMatrixDSym &a);
  TMatrixDSymEigen(const TMatrixDSymEigen &another);
  TMatrixDSymEigen &operator=(const TMatrixDSymEigen &source);
  virtual ~TMatrixDSymEigen() {}

  const TMatrixD &GetEigenVectors() const { return fEigenVectors; }
  const TVectorD &GetEigenValues() const { return fEigenValues; }

  static void MakeTridiagonal(TMatrixD &v, TVectorD &d, TVectorD &e);
  static void MakeEigenVectors(TMatrixD &v, TVectorD &d, TVectorD &e);

protected:
  TMatrixD fEigenVectors;
  TVectorD fEigenValues;
};
