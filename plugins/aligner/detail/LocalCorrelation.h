#pragma once
// One row of the local-correlation Gauss-Newton step: the 3x3 neighbourhoods
// (mean removed) of the reference x, the moving volume y and the n derivative
// volumes d[j] at one edge point, P rows in all. Adds the row's nine
// Jacobian outer products to H and its residuals times the Jacobian,
// negated, to g; J is scratch of n elements.

class TMatrixDSym;
class TVectorD;

namespace aligner::detail {

void AccumulateLocalCorrelation(const double *x, const double *y, const double *const *d, int n, int P,
                                TMatrixDSym &H, TVectorD &g, TVectorD &J);

} // namespace aligner::detail
