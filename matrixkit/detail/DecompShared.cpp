/*
 * Recovers the writable matrix behind a column view, and inverts through a decomposition by having
 * MultiSolve overwrite a unit matrix with the solution.
 */
#include "matrixkit/detail/DecompShared.h"

namespace matrixkit::detail {

TMatrixDBase *ColumnOwner(TMatrixDColumn &cb) {
  // The column hands out a const pointer; the cast lets callers write through the result.
  TMatrixDBase *b = const_cast<TMatrixDBase *>(cb.GetMatrix());
  if (!MK_ASSERT(b && b->IsValid()))
    return nullptr;
  return b;
}

bool DecompInvert(TDecompBase &decomp, TMatrixD &inv) {
  const int m = decomp.GetNrows();
  if (inv.GetNrows() != m || inv.GetNcols() != m || inv.GetRowLwb() != decomp.GetRowLwb() ||
      inv.GetColLwb() != decomp.GetColLwb()) {
    decomp.Error("Invert(TMatrixD &", "Input matrix has wrong shape");
    inv.Invalidate();
    return false;
  }
  inv.UnitMatrix();
  return decomp.MultiSolve(inv);
}

TMatrixD DecompInverse(TDecompBase &decomp) {
  const int m = decomp.GetNrows(), n = decomp.GetNcols();
  const int rowLwb = decomp.GetRowLwb(), colLwb = decomp.GetColLwb();
  // Right-hand sides need m rows, so a 5x3 decomposition solves on a 5x5 unit matrix, then keeps
  // the top 3 rows as the 3x5 inverse.
  TMatrixD inv(rowLwb, rowLwb + m - 1, colLwb, colLwb + m - 1);
  inv.UnitMatrix();
  decomp.MultiSolve(inv);
  // The matrix classes cannot resize an invalid matrix: a failed solve
  // leaves the full-size one, marked invalid.
  if (inv.IsValid())
    inv.ResizeTo(rowLwb, rowLwb + n - 1, colLwb, colLwb + m - 1);
  return inv;
}

} // namespace matrixkit::detail
