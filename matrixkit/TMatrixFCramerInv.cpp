/*
 * Binds each size from 2x2 to 6x6 to its own Cramer kernel with float matrices; the kernel's
 * result and the determ pointer pass through unchanged.
 */
#include "matrixkit/TMatrixFCramerInv.h"

#include "matrixkit/TMatrixF.h"
#include "matrixkit/detail/CramerKernels.h"

namespace detail = matrixkit::detail;

bool TMatrixFCramerInv::Inv2x2(TMatrixF &m, double *determ) { return detail::CramerInv2x2(m, determ); }
bool TMatrixFCramerInv::Inv3x3(TMatrixF &m, double *determ) { return detail::CramerInv3x3(m, determ); }
bool TMatrixFCramerInv::Inv4x4(TMatrixF &m, double *determ) { return detail::CramerInv4x4(m, determ); }
bool TMatrixFCramerInv::Inv5x5(TMatrixF &m, double *determ) { return detail::CramerInv5x5(m, determ); }
bool TMatrixFCramerInv::Inv6x6(TMatrixF &m, double *determ) { return detail::CramerInv6x6(m, determ); }
