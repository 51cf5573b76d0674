/*
 * Gives the five fixed-order inversions of a float symmetric matrix their bodies: each passes its
 * matrix, its order and the determinant pointer to the same CramerInvert kernel and returns that
 * kernel's bool, so the cofactor work lives in one place.
 */
#include "matrixkit/TMatrixFSymCramerInv.h"

#include "matrixkit/TMatrixFSym.h"
#include "matrixkit/detail/SymKernels.h"

namespace detail = matrixkit::detail;

bool TMatrixFSymCramerInv::Inv2x2(TMatrixFSym &m, double *determ) {
  return detail::CramerInvert<TMatrixFSym, float>(m, 2, determ);
}

bool TMatrixFSymCramerInv::Inv3x3(TMatrixFSym &m, double *determ) {
  return detail::CramerInvert<TMatrixFSym, float>(m, 3, determ);
}

bool TMatrixFSymCramerInv::Inv4x4(TMatrixFSym &m, double *determ) {
  return detail::CramerInvert<TMatrixFSym, float>(m, 4, determ);
}

bool TMatrixFSymCramerInv::Inv5x5(TMatrixFSym &m, double *determ) {
  return detail::CramerInvert<TMatrixFSym, float>(m, 5, determ);
}

bool TMatrixFSymCramerInv::Inv6x6(TMatrixFSym &m, double *determ) {
  return detail::CramerInvert<TMatrixFSym, float>(m, 6, determ);
}
