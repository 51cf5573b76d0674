#include "utilities/GeomMatrixOps.h"

#include "matrixkit/TError.h"

#include <cmath>
#include <vector>

namespace geomops {

namespace {
bool SameShape(const TVectorD &a, const TVectorD &b) {
  return a.IsValid() && b.IsValid() && a.GetNrows() == b.GetNrows() && a.GetLwb() == b.GetLwb();
}
} // namespace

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
