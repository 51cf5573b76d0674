#include "matrixkit/TMatrixDCramerInv.h"

#include "matrixkit/TMatrixD.h"

#include <cmath>
#include <utility>

namespace {

const char *const kMethod[7] = {"", "", "Inv2x2", "Inv3x3", "Inv4x4", "Inv5x5", "Inv6x6"};
const char *const kShape[7] = {"",
                               "",
                               "matrix should be square 2x2",
                               "matrix should be square 3x3",
                               "matrix should be square 4x4",
                               "matrix should be square 5x5",
                               "matrix should be square 6x6"};

bool ShapeOk(TMatrixD &m, int n) {
  if (m.GetNrows() != n || m.GetNcols() != n || m.GetRowLwb() != m.GetColLwb()) {
    TError::Error(kMethod[n], "%s", kShape[n]);
    m.Invalidate();
    return false;
  }
  return true;
}

bool Singular(TMatrixD &m, int n) {
  TError::Error(kMethod[n], "matrix is singular");
  m.Invalidate();
  return false;
}

// Minors of an N x N matrix, each expanded along the first row of its row set
// with the terms summed left to right and signs alternating by position in
// the column set. The row sets that occur are the suffixes {r..N-1}, and the
// suffixes with one row j removed (the cofactors of row j); every minor of
// one row set is built once from the minors of the next smaller set.
template <int N> class Minors {
public:
  static constexpr unsigned kSets = 1u << N;

  // The column sets grouped by their size, smallest masks first.
  struct SetsBySize {
    unsigned mask[kSets];
    unsigned first[N + 2];
    constexpr SetsBySize() : mask(), first() {
      unsigned pos = 0;
      for (int size = 0; size <= N; ++size) {
        first[size] = pos;
        for (unsigned c = 0; c < kSets; ++c) {
          int bits = 0;
          for (unsigned b = c; b; b &= b - 1)
            ++bits;
          if (bits == size)
            mask[pos++] = c;
        }
      }
      first[N + 1] = pos;
    }
  };
  static constexpr SetsBySize kBySize{};

  explicit Minors(const double *a) : fA(a) {
    // Suffix tables: fSuffix[r][C] is the minor on rows r..N-1 and columns C.
    for (int col = 0; col < N; ++col)
      fSuffix[N - 1][1u << col] = fA[(N - 1) * N + col];
    for (int r = N - 2; r >= 0; --r)
      Expand(r, fSuffix[r + 1], fSuffix[r], N - r);
  }

  double Determinant() const { return fSuffix[0][kSets - 1]; }

  // The minors without row j, for every column set of N-1 columns: out[C].
  void WithoutRow(int j, double *out) { BuildSkipping(j, out); }

private:
  // Fills dst[C] for every column set of `size` columns, expanding along row r
  // over the minors src of the rows below.
  void Expand(int r, const double *src, double *dst, int size) const {
    for (unsigned k = kBySize.first[size]; k < kBySize.first[size + 1]; ++k) {
      const unsigned c = kBySize.mask[k];
      const double *row = fA + r * N;
      unsigned left = c;
      int col = __builtin_ctz(left);
      double v = row[col] * src[c & ~(1u << col)];
      left &= left - 1;
      // Signs alternate by position in the column set: -, +, -, ...
      while (left) {
        col = __builtin_ctz(left);
        v = v - row[col] * src[c & ~(1u << col)];
        left &= left - 1;
        if (!left)
          break;
        col = __builtin_ctz(left);
        v = v + row[col] * src[c & ~(1u << col)];
        left &= left - 1;
      }
      dst[c] = v;
    }
  }

  // Rows {0..N-1} without j: below j the rows form the suffix j+1..N-1; above
  // it each row r < j is expanded over the level below.
  void BuildSkipping(int j, double *out) {
    if (j == 0) {
      for (unsigned k = kBySize.first[N - 1]; k < kBySize.first[N]; ++k)
        out[kBySize.mask[k]] = fSuffix[1][kBySize.mask[k]];
      return;
    }
    // Level j-1 expands over the suffix below j (or, for j = N-1, over nothing:
    // the last kept row alone).
    double levelA[kSets], levelB[kSets];
    double *cur = levelA;
    if (j == N - 1) {
      for (int col = 0; col < N; ++col)
        cur[1u << col] = fA[(j - 1) * N + col];
    } else {
      Expand(j - 1, fSuffix[j + 1], cur, N - j);
    }
    double *next = levelB;
    for (int r = j - 2; r >= 0; --r) {
      Expand(r, cur, next, N - r - 1);
      std::swap(cur, next);
    }
    for (unsigned k = kBySize.first[N - 1]; k < kBySize.first[N]; ++k)
      out[kBySize.mask[k]] = cur[kBySize.mask[k]];
  }

  const double *fA;
  double fSuffix[N][kSets];
};

// The frame shared by 4, 5 and 6 rows: determinant by the row-0 expansion,
// written before the singular test; inverse (i, j) = M(j, i) * (+-1/det).
template <int N> bool InvertByMinors(TMatrixD &m, double *determ) {
  if (!ShapeOk(m, N))
    return false;
  double *a = m.GetMatrixArray();
  Minors<N> minors(a);
  const unsigned all = (1u << N) - 1;
  const double det = minors.Determinant();
  if (determ)
    *determ = det;
  if (det == 0)
    return Singular(m, N);
  const double s = 1.0 / det;
  double inv[N * N];
  double without[1u << N];
  for (int j = 0; j < N; ++j) {
    minors.WithoutRow(j, without);
    for (int i = 0; i < N; ++i)
      inv[i * N + j] = without[all & ~(1u << i)] * (((i + j) % 2 == 0) ? s : -s);
  }
  for (int k = 0; k < N * N; ++k)
    a[k] = inv[k];
  return true;
}

} // namespace

bool TMatrixDCramerInv::Inv2x2(TMatrixD &m, double *determ) {
  if (!ShapeOk(m, 2))
    return false;
  double *a = m.GetMatrixArray();
  const double det = a[0] * a[3] - a[2] * a[1];
  if (determ)
    *determ = det;
  if (det == 0)
    return Singular(m, 2);
  const double s = 1.0 / det;
  const double m00 = a[0], m01 = a[1], m10 = a[2], m11 = a[3];
  a[0] = m11 * s;
  a[1] = m01 * (-s);
  a[2] = (-s) * m10;
  a[3] = s * m00;
  return true;
}

bool TMatrixDCramerInv::Inv3x3(TMatrixD &m, double *determ) {
  if (!ShapeOk(m, 3))
    return false;
  double *a = m.GetMatrixArray();
  const double c00 = a[4] * a[8] - a[5] * a[7];
  const double c01 = a[5] * a[6] - a[3] * a[8];
  const double c02 = a[3] * a[7] - a[4] * a[6];
  const double c10 = a[7] * a[2] - a[8] * a[1];
  const double c11 = a[8] * a[0] - a[6] * a[2];
  const double c12 = a[6] * a[1] - a[7] * a[0];
  const double c20 = a[1] * a[5] - a[2] * a[4];
  const double c21 = a[2] * a[3] - a[0] * a[5];
  const double c22 = a[0] * a[4] - a[1] * a[3];

  // Pivot on the largest element of column 0; row 2 wins every tie, row 0 a tie with row 1.
  const double t0 = std::fabs(a[0]), t1 = std::fabs(a[3]), t2 = std::fabs(a[6]);
  double pivot, p;
  if (t0 >= t1) {
    if (t2 >= t0) {
      pivot = a[6];
      p = c12 * c01 - c11 * c02;
    } else {
      pivot = a[0];
      p = c11 * c22 - c12 * c21;
    }
  } else if (t2 >= t1) {
    pivot = a[6];
    p = c12 * c01 - c11 * c02;
  } else {
    pivot = a[3];
    p = c02 * c21 - c01 * c22;
  }
  if (p == 0 || pivot == 0)
    return Singular(m, 3);
  const double s = pivot / p;
  if (determ)
    *determ = 1.0 / s;
  a[0] = s * c00;
  a[1] = s * c10;
  a[2] = s * c20;
  a[3] = s * c01;
  a[4] = s * c11;
  a[5] = s * c21;
  a[6] = s * c02;
  a[7] = s * c12;
  a[8] = s * c22;
  return true;
}

// The 4x4 case written out: the same minors, expansions and order of terms as
// the general frame, without its bookkeeping (4x4 transforms are everywhere).
bool TMatrixDCramerInv::Inv4x4(TMatrixD &m, double *determ) {
  if (!ShapeOk(m, 4))
    return false;
  double *a = m.GetMatrixArray();
  const double m00 = a[0], m01 = a[1], m02 = a[2], m03 = a[3];
  const double m10 = a[4], m11 = a[5], m12 = a[6], m13 = a[7];
  const double m20 = a[8], m21 = a[9], m22 = a[10], m23 = a[11];
  const double m30 = a[12], m31 = a[13], m32 = a[14], m33 = a[15];

  // 2x2 minors of rows 2-3, 1-3 and 1-2 (column pairs 01, 02, 03, 12, 13, 23).
  const double d01 = m20 * m31 - m21 * m30, d02 = m20 * m32 - m22 * m30, d03 = m20 * m33 - m23 * m30;
  const double d12 = m21 * m32 - m22 * m31, d13 = m21 * m33 - m23 * m31, d23 = m22 * m33 - m23 * m32;
  const double e01 = m10 * m31 - m11 * m30, e02 = m10 * m32 - m12 * m30, e03 = m10 * m33 - m13 * m30;
  const double e12 = m11 * m32 - m12 * m31, e13 = m11 * m33 - m13 * m31, e23 = m12 * m33 - m13 * m32;
  const double f01 = m10 * m21 - m11 * m20, f02 = m10 * m22 - m12 * m20, f03 = m10 * m23 - m13 * m20;
  const double f12 = m11 * m22 - m12 * m21, f13 = m11 * m23 - m13 * m21, f23 = m12 * m23 - m13 * m22;

  // 3x3 minors without row r and column c: Mrc.
  const double M00 = (m11 * d23 - m12 * d13) + m13 * d12;
  const double M01 = (m10 * d23 - m12 * d03) + m13 * d02;
  const double M02 = (m10 * d13 - m11 * d03) + m13 * d01;
  const double M03 = (m10 * d12 - m11 * d02) + m12 * d01;
  const double M10 = (m01 * d23 - m02 * d13) + m03 * d12;
  const double M11 = (m00 * d23 - m02 * d03) + m03 * d02;
  const double M12 = (m00 * d13 - m01 * d03) + m03 * d01;
  const double M13 = (m00 * d12 - m01 * d02) + m02 * d01;
  const double M20 = (m01 * e23 - m02 * e13) + m03 * e12;
  const double M21 = (m00 * e23 - m02 * e03) + m03 * e02;
  const double M22 = (m00 * e13 - m01 * e03) + m03 * e01;
  const double M23 = (m00 * e12 - m01 * e02) + m02 * e01;
  const double M30 = (m01 * f23 - m02 * f13) + m03 * f12;
  const double M31 = (m00 * f23 - m02 * f03) + m03 * f02;
  const double M32 = (m00 * f13 - m01 * f03) + m03 * f01;
  const double M33 = (m00 * f12 - m01 * f02) + m02 * f01;

  const double det = ((m00 * M00 - m01 * M01) + m02 * M02) - m03 * M03;
  if (determ)
    *determ = det;
  if (det == 0)
    return Singular(m, 4);
  const double s = 1.0 / det, ns = -s;
  a[0] = M00 * s, a[1] = M10 * ns, a[2] = M20 * s, a[3] = M30 * ns;
  a[4] = M01 * ns, a[5] = M11 * s, a[6] = M21 * ns, a[7] = M31 * s;
  a[8] = M02 * s, a[9] = M12 * ns, a[10] = M22 * s, a[11] = M32 * ns;
  a[12] = M03 * ns, a[13] = M13 * s, a[14] = M23 * ns, a[15] = M33 * s;
  return true;
}
bool TMatrixDCramerInv::Inv5x5(TMatrixD &m, double *determ) { return InvertByMinors<5>(m, determ); }
bool TMatrixDCramerInv::Inv6x6(TMatrixD &m, double *determ) { return InvertByMinors<6>(m, determ); }
