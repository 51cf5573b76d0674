#include "matrixkit/TMatrixFCramerInv.h"

#include "matrixkit/TMatrixF.h"

bool TMatrixFCramerInv::Inv2x2(TMatrixF &m, double *determ) { return mkmat::cramer::Inv2x2(m, determ); }
bool TMatrixFCramerInv::Inv3x3(TMatrixF &m, double *determ) { return mkmat::cramer::Inv3x3(m, determ); }
bool TMatrixFCramerInv::Inv4x4(TMatrixF &m, double *determ) { return mkmat::cramer::Inv4x4(m, determ); }
bool TMatrixFCramerInv::Inv5x5(TMatrixF &m, double *determ) { return mkmat::cramer::Inv5x5(m, determ); }
bool TMatrixFCramerInv::Inv6x6(TMatrixF &m, double *determ) { return mkmat::cramer::Inv6x6(m, determ); }
