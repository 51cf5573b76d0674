#include "matrixkit/TMatrixDSymCramerInv.h"

#include "matrixkit/TMatrixDSym.h"

#include <cmath>

namespace {

bool ShapeOk(TMatrixDSym &m, int n, bool full) {
  if (m.GetNrows() != n || (full && (m.GetNcols() != n || m.GetRowLwb() != m.GetColLwb()))) {
    static const char *const kLocation[] = {"", "", "Inv2x2", "Inv3x3", "Inv4x4", "Inv5x5", "Inv6x6"};
    TError::Error(kLocation[n], "matrix should be square %dx%d", n, n);
    m.Invalidate();
    return false;
  }
  return true;
}

// Minors of an N x N matrix on row and column sets (bit masks), each formed
// once: expanded along the set's first row, columns ascending, signs + - + ...
// A minor and its mirror image (rows and columns exchanged) are the same
// number for a symmetric matrix, so only the one with the smaller row mask is
// formed.
template <int N> class Minors {
public:
  explicit Minors(const double *a) : fA(a) {
    for (int i = 0; i < (1 << N) * (1 << N); ++i)
      fKnown[i] = false;
  }

  double Get(unsigned rows, unsigned cols) {
    if (rows > cols) {
      const unsigned t = rows;
      rows = cols;
      cols = t;
    }
    const unsigned key = rows * (1u << N) + cols;
    if (fKnown[key])
      return fValue[key];
    double v;
    const int r = __builtin_ctz(rows);
    if (__builtin_popcount(rows) == 2) {
      const int r2 = __builtin_ctz(rows & (rows - 1));
      const int c1 = __builtin_ctz(cols);
      const int c2 = __builtin_ctz(cols & (cols - 1));
      v = fA[r * N + c1] * fA[r2 * N + c2] - fA[r * N + c2] * fA[r2 * N + c1];
    } else {
      v = 0.0;
      bool plus = true;
      for (int c = 0; c < N; ++c) {
        if (!(cols & (1u << c)))
          continue;
        const double term = fA[r * N + c] * Get(rows & ~(1u << r), cols & ~(1u << c));
        v = plus ? v + term : v - term;
        plus = !plus;
      }
    }
    fKnown[key] = true;
    fValue[key] = v;
    return v;
  }

private:
  const double *fA;
  bool fKnown[(1 << N) * (1 << N)];
  double fValue[(1 << N) * (1 << N)];
};

template <int N> bool InvertByMinors(TMatrixDSym &m, double *determ) {
  double *a = m.GetMatrixArray();
  constexpr unsigned kAll = (1u << N) - 1;
  Minors<N> minors(a);
  double cof[N][N];
  for (int i = 0; i < N; ++i)
    for (int j = i; j < N; ++j)
      cof[i][j] = minors.Get(kAll & ~(1u << i), kAll & ~(1u << j));
  double det = 0.0;
  for (int j = 0; j < N; ++j) {
    const double term = a[j] * cof[0][j];
    det = (j % 2 == 0) ? det + term : det - term;
  }
  if (determ)
    *determ = det;
  if (det == 0.0)
    return false;
  const double r = 1.0 / det, mr = -r;
  for (int i = 0; i < N; ++i)
    for (int j = i; j < N; ++j)
      a[i * N + j] = cof[i][j] * (((i + j) % 2 == 0) ? r : mr);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < i; ++j)
      a[i * N + j] = a[j * N + i];
  return true;
}

} // namespace

bool TMatrixDSymCramerInv::Inv2x2(TMatrixDSym &m, double *determ) {
  if (!ShapeOk(m, 2, false))
    return false;
  double *a = m.GetMatrixArray();
  const double det = a[0] * a[3] - a[1] * a[1];
  if (determ)
    *determ = det;
  if (det == 0.0)
    return false;
  const double a00 = a[0];
  a[0] = a[3] / det;
  a[3] = a00 / det;
  a[1] = a[2] = -a[1] / det;
  return true;
}

bool TMatrixDSymCramerInv::Inv3x3(TMatrixDSym &m, double *determ) {
  if (!ShapeOk(m, 3, false))
    return false;
  double *a = m.GetMatrixArray();
  const double a00 = a[0], a01 = a[1], a02 = a[2], a11 = a[4], a12 = a[5], a22 = a[8];
  const double c00 = a11 * a22 - a12 * a12;
  const double c01 = a12 * a02 - a01 * a22;
  const double c02 = a01 * a12 - a11 * a02;
  const double c11 = a00 * a22 - a02 * a02;
  const double c12 = a01 * a02 - a00 * a12;
  const double c22 = a00 * a11 - a01 * a01;
  // Pivot row by the magnitudes of column 0; ties go to row 2, then row 0.
  double q, pivot;
  if (std::fabs(a00) >= std::fabs(a01)) {
    if (std::fabs(a02) >= std::fabs(a00)) {
      q = c12 * c01 - c11 * c02;
      pivot = a02;
    } else {
      q = c11 * c22 - c12 * c12;
      pivot = a00;
    }
  } else if (std::fabs(a02) >= std::fabs(a01)) {
    q = c12 * c01 - c11 * c02;
    pivot = a02;
  } else {
    q = c02 * c12 - c01 * c22;
    pivot = a01;
  }
  if (q == 0.0 || pivot == 0.0)
    return false;
  const double s = pivot / q;
  if (determ)
    *determ = 1.0 / s;
  a[0] = c00 * s;
  a[1] = a[3] = c01 * s;
  a[2] = a[6] = c02 * s;
  a[4] = c11 * s;
  a[5] = a[7] = c12 * s;
  a[8] = c22 * s;
  return true;
}

bool TMatrixDSymCramerInv::Inv4x4(TMatrixDSym &m, double *determ) {
  return ShapeOk(m, 4, false) && InvertByMinors<4>(m, determ);
}

bool TMatrixDSymCramerInv::Inv5x5(TMatrixDSym &m, double *determ) {
  return ShapeOk(m, 5, false) && InvertByMinors<5>(m, determ);
}

bool TMatrixDSymCramerInv::Inv6x6(TMatrixDSym &m, double *determ) {
  if (!ShapeOk(m, 6, true))
    return false;
  if (!InvertByMinors<6>(m, determ)) {
    m.Invalidate();
    return false;
  }
  return true;
}
