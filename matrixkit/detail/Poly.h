#pragma once
// Polynomial and Chebyshev sums shared by the special-function sources.

namespace matrixkit::detail {

// Horner sum c[0] + c[1] t + ... + c[n-1] t^(n-1).
inline double Poly(const double *c, int n, double t) {
  double s = c[n - 1];
  for (int i = n - 2; i >= 0; --i)
    s = s * t + c[i];
  return s;
}

// Clenshaw sum c[0] T0(t) + ... + c[n-1] T(n-1)(t), every term at full weight.
inline double Chebyshev(const double *c, int n, double t) {
  const double alpha = 2 * t;
  double b0 = 0, b1 = 0, b2 = 0;
  for (int i = n - 1; i >= 0; --i) {
    b0 = c[i] + alpha * b1 - b2;
    b2 = b1;
    b1 = b0;
  }
  return b0 - t * b2;
}

} // namespace matrixkit::detail
