#pragma once
// Small fixtures shared by the symmetric-matrix tests.

#include "matrixkit/TMatrixDSym.h"

#include <vector>

namespace mktest {

// [[a, b], [b, d]].
inline TMatrixDSym Sym2(double a, double b, double d) {
  const double v[] = {a, b, b, d};
  return TMatrixDSym(2, v);
}

// The stored elements in storage order.
inline std::vector<double> Elements(const TMatrixDBase &m) {
  return std::vector<double>(m.GetMatrixArray(), m.GetMatrixArray() + m.GetNoElements());
}

} // namespace mktest
