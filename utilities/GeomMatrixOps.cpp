#include "utilities/GeomMatrixOps.h"

#include "matrixkit/TError.h"

#include <cmath>
#include <utility>
#include <vector>

namespace geomops {

namespace {
bool SameShape(const TVectorD &a, const TVectorD &b) {
  return a.IsValid() && b.IsValid() && a.GetNrows() == b.GetNrows() && a.GetLwb() == b.GetLwb();
}
} // namespace

TMatrixD Mul(const TMatrixD &a, const TMatrixD &b) {
  if (!a.IsValid() || !b.IsValid() || a.GetNcols() != b.GetNrows() || a.GetColLwb() != b.GetRowLwb()) {
    TError::Error("operator*(const TMatrixD &,const TMatrixD &)", "matrices not compatible");
    TMatrixD bad(a.GetNrows(), b.GetNcols());
    bad.Invalidate();
    return bad;
  }
  const int n = a.GetNrows(), m = b.GetNcols(), k = a.GetNcols();
  TMatrixD r(a.GetRowLwb(), a.GetRowLwb() + n - 1, b.GetColLwb(), b.GetColLwb() + m - 1);
  const double *pa = a.GetMatrixArray(), *pb = b.GetMatrixArray();
  double *pr = r.GetMatrixArray();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) {
      double s = 0.0;
      for (int l = 0; l < k; ++l)
        s += pa[i * k + l] * pb[l * m + j];
      pr[i * m + j] = s;
    }
  return r;
}

void MulAssign(TMatrixD &a, const TMatrixD &b) {
  if (!b.IsQuadratic() || b.GetNrows() != a.GetNcols()) {
    TError::Error("TMatrixD::operator*=(const TMatrixD &)", "matrices not compatible");
    a.Invalidate();
    return;
  }
  const TMatrixD r = Mul(a, b);
  if (!r.IsValid()) {
    a.Invalidate();
    return;
  }
  const double *pr = r.GetMatrixArray();
  double *pa = a.GetMatrixArray();
  for (int i = 0; i < a.GetNoElements(); ++i)
    pa[i] = pr[i];
}

void PreMult(TVectorD &v, const TMatrixD &m) {
  const int n = v.GetNrows();
  if (!v.IsValid() || !m.IsValid() || m.GetNrows() != n || m.GetNcols() != n) {
    // Never read past either operand.
    TError::Error("TVectorD::FastPreMult(const TMatrixD &)", "vector and matrix incompatible");
    return;
  }
  std::vector<double> copy(v.GetMatrixArray(), v.GetMatrixArray() + n);
  const double *pm = m.GetMatrixArray();
  double *pv = v.GetMatrixArray();
  for (int i = 0; i < n; ++i) {
    double s = 0.0;
    for (int j = 0; j < n; ++j)
      s += pm[i * n + j] * copy[j];
    pv[i] = s;
  }
}

TMatrixD &InvertFast(TMatrixD &m, double *det) {
  if (!m.IsValid() || !m.IsQuadratic() || m.GetNrows() != 4)
    return InvertLU(m, det);
  const double *a = m.GetMatrixArray();
  // Cofactors by 2x2 sub-determinants of the upper and lower row pairs.
  const double s0 = a[0] * a[5] - a[4] * a[1];
  const double s1 = a[0] * a[6] - a[4] * a[2];
  const double s2 = a[0] * a[7] - a[4] * a[3];
  const double s3 = a[1] * a[6] - a[5] * a[2];
  const double s4 = a[1] * a[7] - a[5] * a[3];
  const double s5 = a[2] * a[7] - a[6] * a[3];
  const double c5 = a[10] * a[15] - a[14] * a[11];
  const double c4 = a[9] * a[15] - a[13] * a[11];
  const double c3 = a[9] * a[14] - a[13] * a[10];
  const double c2 = a[8] * a[15] - a[12] * a[11];
  const double c1 = a[8] * a[14] - a[12] * a[10];
  const double c0 = a[8] * a[13] - a[12] * a[9];
  const double d = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  if (det)
    *det = d;
  if (d == 0.0) {
    TError::Error("TMatrixD::InvertFast", "matrix is singular");
    m.Invalidate();
    return m;
  }
  const double r = 1.0 / d;
  double b[16];
  b[0] = (a[5] * c5 - a[6] * c4 + a[7] * c3) * r;
  b[1] = (-a[1] * c5 + a[2] * c4 - a[3] * c3) * r;
  b[2] = (a[13] * s5 - a[14] * s4 + a[15] * s3) * r;
  b[3] = (-a[9] * s5 + a[10] * s4 - a[11] * s3) * r;
  b[4] = (-a[4] * c5 + a[6] * c2 - a[7] * c1) * r;
  b[5] = (a[0] * c5 - a[2] * c2 + a[3] * c1) * r;
  b[6] = (-a[12] * s5 + a[14] * s2 - a[15] * s1) * r;
  b[7] = (a[8] * s5 - a[10] * s2 + a[11] * s1) * r;
  b[8] = (a[4] * c4 - a[5] * c2 + a[7] * c0) * r;
  b[9] = (-a[0] * c4 + a[1] * c2 - a[3] * c0) * r;
  b[10] = (a[12] * s4 - a[13] * s2 + a[15] * s0) * r;
  b[11] = (-a[8] * s4 + a[9] * s2 - a[11] * s0) * r;
  b[12] = (-a[4] * c3 + a[5] * c1 - a[6] * c0) * r;
  b[13] = (a[0] * c3 - a[1] * c1 + a[2] * c0) * r;
  b[14] = (-a[12] * s3 + a[13] * s1 - a[14] * s0) * r;
  b[15] = (a[8] * s3 - a[9] * s1 + a[10] * s0) * r;
  double *out = m.GetMatrixArray();
  for (int i = 0; i < 16; ++i)
    out[i] = b[i];
  return m;
}

TMatrixD &InvertLU(TMatrixD &m, double *det) {
  if (!m.IsValid() || !m.IsQuadratic()) {
    TError::Error("TMatrixD::Invert", "matrix should be square");
    m.Invalidate();
    return m;
  }
  const int n = m.GetNrows();
  double *a = m.GetMatrixArray();
  const double tol = m.GetTol();
  std::vector<double> lu(a, a + n * n);
  std::vector<int> perm(n);
  for (int i = 0; i < n; ++i)
    perm[i] = i;
  double d = 1.0;
  int small = 0;
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(lu[i * n + k]) > std::fabs(lu[p * n + k]))
        p = i;
    if (p != k) {
      for (int j = 0; j < n; ++j)
        std::swap(lu[k * n + j], lu[p * n + j]);
      std::swap(perm[k], perm[p]);
      d = -d;
    }
    const double pivot = lu[k * n + k];
    d *= pivot;
    if (std::fabs(pivot) < tol) {
      ++small;
      continue;
    }
    for (int i = k + 1; i < n; ++i) {
      const double f = lu[i * n + k] / pivot;
      lu[i * n + k] = f;
      for (int j = k + 1; j < n; ++j)
        lu[i * n + j] -= f * lu[k * n + j];
    }
  }
  if (det)
    *det = d;
  if (small > 0) {
    TError::Error("TDecompLU::InvertLU", "matrix is singular, %d diag elements < tolerance of %.4e", small, tol);
    for (int i = 0; i < n * n; ++i)
      a[i] = lu[i]; // partly overwritten, as the decomposition left it
    m.Invalidate();
    return m;
  }
  // Solve L U x = P e_j for every column j.
  std::vector<double> inv(n * n), col(n);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i)
      col[i] = perm[i] == j ? 1.0 : 0.0;
    for (int i = 0; i < n; ++i)
      for (int l = 0; l < i; ++l)
        col[i] -= lu[i * n + l] * col[l];
    for (int i = n - 1; i >= 0; --i) {
      for (int l = i + 1; l < n; ++l)
        col[i] -= lu[i * n + l] * col[l];
      col[i] /= lu[i * n + i];
    }
    for (int i = 0; i < n; ++i)
      inv[i * n + j] = col[i];
  }
  for (int i = 0; i < n * n; ++i)
    a[i] = inv[i];
  return m;
}

void Normalize(TVectorD &v) {
  double s = 0.0;
  const int n = v.GetNrows();
  double *p = v.GetMatrixArray();
  for (int i = 0; i < n; ++i)
    s += p[i] * p[i];
  const double len = std::sqrt(s);
  if (!(len > 0.0)) {
    TError::Fatal("TVectorD::Normalize", "vector has zero length");
    return;
  }
  for (int i = 0; i < n; ++i)
    p[i] /= len;
}

void Trim(TVectorD &v) {
  const double limit = v.GetTol() * v.GetTol();
  double *p = v.GetMatrixArray();
  for (int i = 0; i < v.GetNrows(); ++i)
    if (std::fabs(p[i]) < limit)
      p[i] = 0.0;
}

double Dot(const TVectorD &a, const TVectorD &b) {
  if (!SameShape(a, b)) {
    TError::Error("operator*(const TVectorD &,const TVectorD &)", "vector's are incompatible");
    return 0.0;
  }
  double s = 0.0;
  for (int i = 0; i < a.GetNrows(); ++i)
    s += a.GetMatrixArray()[i] * b.GetMatrixArray()[i];
  return s;
}

void AddTo(TVectorD &a, const TVectorD &b) {
  if (!SameShape(a, b)) {
    TError::Error("TVectorD::operator+=(const TVectorD &)", "vector's not compatible");
    a.Invalidate();
    return;
  }
  for (int i = 0; i < a.GetNrows(); ++i)
    a.GetMatrixArray()[i] += b.GetMatrixArray()[i];
}

} // namespace geomops
