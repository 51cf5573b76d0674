/*
 * Thin wrappers forward the vector operations to the matrix library; only the matrix-vector
 * product tests validity and shape itself, and on a mismatch it reports an error and returns
 * before the product runs.
 */
#include "utilities/geometry/GeomMatrixOps.h"

#include "matrixkit/TError.h"

namespace utilities::detail {

void PreMult(TVectorD &v, const TMatrixD &m) {
  const int n = v.GetNrows();
  if (!v.IsValid() || !m.IsValid() || m.GetNrows() != n || m.GetNcols() != n) {
    // Never read past either operand.
    TError::Error("TVectorD::FastPreMult(const TMatrixD &)", "vector and matrix incompatible");
    return;
  }
  v.FastPreMult(m);
}

void Normalize(TVectorD &v) { v.Normalize(); }

void Trim(TVectorD &v) { v.Trim(); }

double Dot(const TVectorD &a, const TVectorD &b) { return a * b; }

void AddTo(TVectorD &a, const TVectorD &b) { a += b; }

} // namespace utilities::detail
