#pragma once
// The closed-form inversions of general matrices of 2 to 6 rows, shared by
// the double and the single-precision twins (TMatrixDCramerInv,
// TMatrixFCramerInv).

#include "matrixkit/TError.h"
#include "matrixkit/detail/Support.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

// Cofactor formulas with no pivot search beyond the 3x3 case and no
// tolerance. Minors of order 2 (the 3x3 cofactors) are formed in the element
// type and widened; higher minors, the determinant and the reciprocal are
// double, and each inverse element is rounded to the element type when stored.
namespace matrixkit::detail {

inline const char *const kCramerMethod[7] = {"", "", "Inv2x2", "Inv3x3", "Inv4x4", "Inv5x5", "Inv6x6"};
inline const char *const kCramerShape[7] = {"",
                                            "",
                                            "matrix should be square 2x2",
                                            "matrix should be square 3x3",
                                            "matrix should be square 4x4",
                                            "matrix should be square 5x5",
                                            "matrix should be square 6x6"};

template <class M> bool CramerSquareOk(M &m, int n) {
  if (m.GetNrows() != n || m.GetNcols() != n || m.GetRowLwb() != m.GetColLwb()) {
    TError::Error(kCramerMethod[n], "%s", kCramerShape[n]);
    m.Invalidate();
    return false;
  }
  return true;
}

template <class M> bool CramerSingular(M &m, int n) {
  TError::Error(kCramerMethod[n], "matrix is singular");
  m.Invalidate();
  return false;
}

// Minors of an N x N matrix, each expanded along the first row of its row set
// with the terms summed left to right and signs alternating by position in
// the column set. The row sets that occur are the suffixes {r..N-1}, and the
// suffixes with one row j removed (the cofactors of row j); every minor of
// one row set is built once from the minors of the next smaller set.
template <int N, class E> class CramerMinors {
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

  explicit CramerMinors(const E *a) : fA(a) {
    // Suffix tables: fSuffix[r][C] is the minor on rows r..N-1 and columns C.
    for (int col = 0; col < N; ++col)
      fSuffix[N - 1][1u << col] = fA[(N - 1) * N + col];
    Suffixes<N - 2>();
  }

  double Determinant() const { return fSuffix[0][kSets - 1]; }

  // The minors without row j, for every column set of N-1 columns: out[C].
  template <int J> void WithoutRow(double *out) { BuildSkipping<J>(out); }

private:
  // Column k (counting from 0) of the column set c.
  static constexpr int NthColumn(unsigned c, int k) {
    for (; k > 0; --k)
      c &= c - 1;
    return __builtin_ctz(c);
  }
  // Minors of order 2 are formed in the element type, all higher ones in
  // double; the tables hold every level in double.
  template <unsigned C, int K> static auto Term(const E *row, const double *src) {
    constexpr int col = NthColumn(C, K);
    using T = std::conditional_t<std::popcount(C) == 2, E, double>;
    return static_cast<T>(row[col]) * static_cast<T>(src[C & ~(1u << col)]);
  }
  // Signs alternate by position in the column set: +, -, +, ..., summed left to right.
  template <unsigned C, class T, std::size_t... P>
  static double Alternate(const E *row, const double *src, T v, std::index_sequence<P...>) {
    ((v = (P % 2 == 0) ? v - Term<C, P + 1>(row, src) : v + Term<C, P + 1>(row, src)), ...);
    return v;
  }
  template <int Size, std::size_t... K>
  static void ExpandSets(const E *row, const double *src, double *dst, std::index_sequence<K...>) {
    ((dst[kBySize.mask[kBySize.first[Size] + K]] = Alternate<kBySize.mask[kBySize.first[Size] + K]>(
          row, src, Term<kBySize.mask[kBySize.first[Size] + K], 0>(row, src),
          std::make_index_sequence<Size - 1>{})),
     ...);
  }
  // Fills dst[C] for every column set of `Size` columns, expanding along row r
  // over the minors src of the rows below. The column sets are constants, so
  // the whole expansion is straight-line arithmetic.
  template <int Size> void Expand(int r, const double *src, double *dst) const {
    ExpandSets<Size>(fA + r * N, src, dst,
                     std::make_index_sequence<kBySize.first[Size + 1] - kBySize.first[Size]>{});
  }
  template <int R> void Suffixes() {
    if constexpr (R >= 0) {
      Expand<N - R>(R, fSuffix[R + 1], fSuffix[R]);
      Suffixes<R - 1>();
    }
  }
  template <int R, int J> void AboveSkipped(double *&cur, double *&next) {
    if constexpr (R >= 0) {
      Expand<N - R - 1>(R, cur, next);
      std::swap(cur, next);
      AboveSkipped<R - 1, J>(cur, next);
    }
  }

  // Rows {0..N-1} without j: below j the rows form the suffix j+1..N-1; above
  // it each row r < j is expanded over the level below.
  template <int J> void BuildSkipping(double *out) {
    if constexpr (J == 0) {
      for (unsigned k = kBySize.first[N - 1]; k < kBySize.first[N]; ++k)
        out[kBySize.mask[k]] = fSuffix[1][kBySize.mask[k]];
    } else {
      // Level j-1 expands over the suffix below j (or, for j = N-1, over
      // nothing: the last kept row alone).
      double levelA[kSets], levelB[kSets];
      double *cur = levelA;
      if constexpr (J == N - 1) {
        for (int col = 0; col < N; ++col)
          cur[1u << col] = fA[(J - 1) * N + col];
      } else {
        Expand<N - J>(J - 1, fSuffix[J + 1], cur);
      }
      double *next = levelB;
      AboveSkipped<J - 2, J>(cur, next);
      for (unsigned k = kBySize.first[N - 1]; k < kBySize.first[N]; ++k)
        out[kBySize.mask[k]] = cur[kBySize.mask[k]];
    }
  }

  const E *fA;
  double fSuffix[N][kSets];
};

// Column j of the inverse: (i, j) = M(j, i) * (+-1/det).
template <int N, int J, class E> void CramerInverseColumn(CramerMinors<N, E> &minors, double s, double *inv) {
  constexpr unsigned all = (1u << N) - 1;
  double without[1u << N];
  minors.template WithoutRow<J>(without);
  for (int i = 0; i < N; ++i)
    inv[i * N + J] = without[all & ~(1u << i)] * (((i + J) % 2 == 0) ? s : -s);
}
template <int N, class E, std::size_t... J>
void CramerInverseColumns(CramerMinors<N, E> &minors, double s, double *inv, std::index_sequence<J...>) {
  (CramerInverseColumn<N, J, E>(minors, s, inv), ...);
}

// The frame shared by 5 and 6 rows: determinant by the row-0 expansion,
// written before the singular test; inverse (i, j) = M(j, i) * (+-1/det).
// Flattened, so that every minor is formed in straight-line code.
template <int N, class M> __attribute__((flatten)) bool CramerInvertByMinors(M &m, double *determ) {
  using E = ElemOf<M>;
  if (!CramerSquareOk(m, N))
    return false;
  E *a = m.GetMatrixArray();
  CramerMinors<N, E> minors(a);
  const double det = minors.Determinant();
  if (determ)
    *determ = det;
  if (det == 0)
    return CramerSingular(m, N);
  const double s = 1.0 / det;
  double inv[N * N];
  CramerInverseColumns(minors, s, inv, std::make_index_sequence<N>{});
  for (int k = 0; k < N * N; ++k)
    a[k] = static_cast<E>(inv[k]);
  return true;
}

template <class M> bool CramerInv2x2(M &m, double *determ) {
  using E = ElemOf<M>;
  if (!CramerSquareOk(m, 2))
    return false;
  E *a = m.GetMatrixArray();
  const E det = a[0] * a[3] - a[2] * a[1];
  if (determ)
    *determ = det;
  if (det == 0)
    return CramerSingular(m, 2);
  const double s = 1.0 / det;
  const double m00 = a[0], m01 = a[1], m10 = a[2], m11 = a[3];
  a[0] = static_cast<E>(m11 * s);
  a[1] = static_cast<E>(m01 * (-s));
  a[2] = static_cast<E>((-s) * m10);
  a[3] = static_cast<E>(s * m00);
  return true;
}

template <class M> bool CramerInv3x3(M &m, double *determ) {
  using E = ElemOf<M>;
  if (!CramerSquareOk(m, 3))
    return false;
  E *a = m.GetMatrixArray();
  const double c00 = static_cast<E>(a[4] * a[8] - a[5] * a[7]);
  const double c01 = static_cast<E>(a[5] * a[6] - a[3] * a[8]);
  const double c02 = static_cast<E>(a[3] * a[7] - a[4] * a[6]);
  const double c10 = static_cast<E>(a[7] * a[2] - a[8] * a[1]);
  const double c11 = static_cast<E>(a[8] * a[0] - a[6] * a[2]);
  const double c12 = static_cast<E>(a[6] * a[1] - a[7] * a[0]);
  const double c20 = static_cast<E>(a[1] * a[5] - a[2] * a[4]);
  const double c21 = static_cast<E>(a[2] * a[3] - a[0] * a[5]);
  const double c22 = static_cast<E>(a[0] * a[4] - a[1] * a[3]);

  // Pivot on the largest element of column 0; row 2 wins every tie, row 0 a tie with row 1.
  const E t0 = std::fabs(a[0]), t1 = std::fabs(a[3]), t2 = std::fabs(a[6]);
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
    return CramerSingular(m, 3);
  const double s = pivot / p;
  if (determ)
    *determ = 1.0 / s;
  a[0] = static_cast<E>(s * c00);
  a[1] = static_cast<E>(s * c10);
  a[2] = static_cast<E>(s * c20);
  a[3] = static_cast<E>(s * c01);
  a[4] = static_cast<E>(s * c11);
  a[5] = static_cast<E>(s * c21);
  a[6] = static_cast<E>(s * c02);
  a[7] = static_cast<E>(s * c12);
  a[8] = static_cast<E>(s * c22);
  return true;
}

// The 4x4 case written out: the same minors, expansions and order of terms as
// the general frame, without its bookkeeping (4x4 transforms are everywhere).
template <class M> bool CramerInv4x4(M &m, double *determ) {
  using E = ElemOf<M>;
  if (!CramerSquareOk(m, 4))
    return false;
  E *a = m.GetMatrixArray();
  const E m00 = a[0], m01 = a[1], m02 = a[2], m03 = a[3];
  const E m10 = a[4], m11 = a[5], m12 = a[6], m13 = a[7];
  const E m20 = a[8], m21 = a[9], m22 = a[10], m23 = a[11];
  const E m30 = a[12], m31 = a[13], m32 = a[14], m33 = a[15];
  auto minor2 = [](E p, E q, E r, E t) -> double { return static_cast<E>(p * q - r * t); };

  // 2x2 minors of rows 2-3, 1-3 and 1-2 (column pairs 01, 02, 03, 12, 13, 23).
  const double d01 = minor2(m20, m31, m21, m30), d02 = minor2(m20, m32, m22, m30),
               d03 = minor2(m20, m33, m23, m30);
  const double d12 = minor2(m21, m32, m22, m31), d13 = minor2(m21, m33, m23, m31),
               d23 = minor2(m22, m33, m23, m32);
  const double e01 = minor2(m10, m31, m11, m30), e02 = minor2(m10, m32, m12, m30),
               e03 = minor2(m10, m33, m13, m30);
  const double e12 = minor2(m11, m32, m12, m31), e13 = minor2(m11, m33, m13, m31),
               e23 = minor2(m12, m33, m13, m32);
  const double f01 = minor2(m10, m21, m11, m20), f02 = minor2(m10, m22, m12, m20),
               f03 = minor2(m10, m23, m13, m20);
  const double f12 = minor2(m11, m22, m12, m21), f13 = minor2(m11, m23, m13, m21),
               f23 = minor2(m12, m23, m13, m22);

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
    return CramerSingular(m, 4);
  const double s = 1.0 / det, ns = -s;
  const double inv[16] = {M00 * s, M10 * ns, M20 * s, M30 * ns, M01 * ns, M11 * s, M21 * ns, M31 * s,
                          M02 * s, M12 * ns, M22 * s, M32 * ns, M03 * ns, M13 * s, M23 * ns, M33 * s};
  for (int k = 0; k < 16; ++k)
    a[k] = static_cast<E>(inv[k]);
  return true;
}

template <class M> bool CramerInv5x5(M &m, double *determ) { return CramerInvertByMinors<5>(m, determ); }
template <class M> bool CramerInv6x6(M &m, double *determ) { return CramerInvertByMinors<6>(m, determ); }

} // namespace matrixkit::detail
