#include "matrixkit/TMatrixDCramerInv.h"

#include "matrixkit/TMatrixD.h"

bool TMatrixDCramerInv::Inv2x2(TMatrixD &m, double *determ) { return mkmat::cramer::Inv2x2(m, determ); }
bool TMatrixDCramerInv::Inv3x3(TMatrixD &m, double *determ) { return mkmat::cramer::Inv3x3(m, determ); }
bool TMatrixDCramerInv::Inv4x4(TMatrixD &m, double *determ) { return mkmat::cramer::Inv4x4(m, determ); }
bool TMatrixDCramerInv::Inv5x5(TMatrixD &m, double *determ) { return mkmat::cramer::Inv5x5(m, determ); }
bool TMatrixDCramerInv::Inv6x6(TMatrixD &m, double *determ) { return mkmat::cramer::Inv6x6(m, determ); }
