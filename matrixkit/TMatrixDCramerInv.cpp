/*
 * Forwards each fixed-size inversion to the matching kernel in matrixkit::detail, handing over the
 * matrix and the determinant pointer unchanged and returning the kernel's bool, so no state or
 * checks live here.
 */
#include "matrixkit/TMatrixDCramerInv.h"

#include "matrixkit/TMatrixD.h"
#include "matrixkit/detail/CramerKernels.h"

namespace detail = matrixkit::detail;

bool TMatrixDCramerInv::Inv2x2(TMatrixD &m, double *determ) { return detail::CramerInv2x2(m, determ); }
bool TMatrixDCramerInv::Inv3x3(TMatrixD &m, double *determ) { return detail::CramerInv3x3(m, determ); }
bool TMatrixDCramerInv::Inv4x4(TMatrixD &m, double *determ) { return detail::CramerInv4x4(m, determ); }
bool TMatrixDCramerInv::Inv5x5(TMatrixD &m, double *determ) { return detail::CramerInv5x5(m, determ); }
bool TMatrixDCramerInv::Inv6x6(TMatrixD &m, double *determ) { return detail::CramerInv6x6(m, determ); }
