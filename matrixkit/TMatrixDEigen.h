#pragma once
// Eigenvalues and eigenvectors of a general real square matrix: Householder
// reduction to Hessenberg form, shifted QR iteration to real Schur form,
// back substitution, then ordering by decreasing modulus.

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"

class TMatrixDEigen {
public:
  TMatrixDEigen() {}
  explicit TMatrixDEigen(const TMatrixD &a);
  TMatrixDEigen(const TMatrixDEigen &another);
  TMatrixDEigen &operator=(const TMatrixDEigen &source);
  virtual ~TMatrixDEigen() {}

  const TMatrixD &GetEigenVectors() const { return fEigenVectors; }
  const TVectorD &GetEigenValuesRe() const { return fEigenValuesRe; }
  const TVectorD &GetEigenValuesIm() const { return fEigenValuesIm; }
  // The real block-diagonal eigenvalue matrix D with A*V = V*D.
  TMatrixD GetEigenValues() const;

  static void MakeHessenBerg(TMatrixD &v, TVectorD &ortho, TMatrixD &H);
  static void MakeSchurr(TMatrixD &v, TVectorD &d, TVectorD &e, TMatrixD &H);
  static void Sort(TMatrixD &v, TVectorD &d, TVectorD &e);

protected:
  TMatrixD fEigenVectors;
  TVectorD fEigenValuesRe;
  TVectorD fEigenValuesIm;
};
