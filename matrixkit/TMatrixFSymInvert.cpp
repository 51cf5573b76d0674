// The float symmetric matrix's operations that need the double
// decompositions: they run on a TMatrixDSym copy and bring the result back
// rounded to float.

#include "matrixkit/TDecompBK.h"
#include "matrixkit/TMatrixDSym.h"
#include "matrixkit/TMatrixDSymEigen.h"
#include "matrixkit/TMatrixFSym.h"
#include "matrixkit/TMatrixFSymCramerInv.h"
#include "matrixkit/detail/SymKernels.h"

#include <cmath>

namespace detail = matrixkit::detail;

void TMatrixFSym::Determinant(double &d1, double &d2) const {
  const TMatrixDSym copy(*this);
  copy.Determinant(d1, d2);
}

// Without the double matrix's under/overflow warning.
double TMatrixFSym::Determinant() const {
  double d1, d2;
  Determinant(d1, d2);
  return d1 * std::pow(2.0, d2);
}

// A failed decomposition leaves the copy invalid; the assignment back then
// refuses it and invalidates this matrix, whose elements stay.
TMatrixFSym &TMatrixFSym::Invert(double *det) {
  if (det)
    *det = Determinant();
  TMatrixDSym copy(*this);
  TDecompBK bk(copy, static_cast<double>(fTol));
  bk.Invert(copy);
  *this = copy;
  return *this;
}

TMatrixFSym &TMatrixFSym::InvertFast(double *det) {
  detail::SymKernels<TMatrixFSym, float>::InvertFast<TMatrixFSymCramerInv>(*this, det);
  return *this;
}

// The eigenvalues go into eigenValues (bounds 0 .. n - 1) by position, in the
// decomposition's order, whatever the matrix's lower bounds.
TMatrixF TMatrixFSym::EigenVectors(TVectorF &eigenValues) const {
  const TMatrixDSym copy(*this);
  const TMatrixDSymEigen eigen(copy);
  eigenValues.ResizeTo(0, fNrows - 1);
  TVectorD values(eigen.GetEigenValues());
  values.Shift(-values.GetLwb());
  eigenValues = values;
  return TMatrixF(eigen.GetEigenVectors());
}
