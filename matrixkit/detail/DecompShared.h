#pragma once
// Steps shared by the decompositions: the matrix behind a column right-hand
// side, and the inverse of the decompositions of matrices with at least as
// many rows as columns (QR, singular value).

#include "matrixkit/TDecompBase.h"

namespace matrixkit::detail {

// The matrix a column belongs to; null, after the failed check, when the
// column is unbound or its matrix invalid.
TMatrixDBase *ColumnOwner(TMatrixDColumn &cb);

// inv must have m rows and m columns from the decomposition's lower bounds;
// it becomes the solution for the unit matrix.
bool DecompInvert(TDecompBase &decomp, TMatrixD &inv);

// The n x m (least-squares) inverse; invalid, and m x m, when a solve fails.
TMatrixD DecompInverse(TDecompBase &decomp);

} // namespace matrixkit::detail
