// Dense linear algebra on 1-based row-pointer matrices: LU, products, SVD,
// Jacobi eigen-analysis.

#include "utilities/math/MathUtils.h"
#include "utilities/math/MathUtilsDetail.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using utilities::WorkVector;

namespace {

template <class T> void LUDecompose(T **a, int n, int *indx, T *d) {
  WorkVector<T> vv(1, n);
  *d = 1;
  for (int i = 1; i <= n; ++i) {
    T big = 0;
    for (int j = 1; j <= n; ++j) {
      const T t = std::fabs(a[i][j]);
      if (t > big)
        big = t;
    }
    if (big == 0)
      MathUtils::nrerror("Singular matrix is routine ludcmp");
    vv[i] = T(1) / big;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      T sum = a[i][j];
      for (int k = 1; k < i; ++k)
        sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    T big = 0;
    int imax = j;
    for (int i = j; i <= n; ++i) {
      T sum = a[i][j];
      for (int k = 1; k < j; ++k)
        sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const T dum = vv[i] * std::fabs(sum);
      // Ties go to the later row.
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }
    if (j != imax) {
      for (int k = 1; k <= n; ++k)
        std::swap(a[imax][k], a[j][k]);
      *d = -*d;
      vv[imax] = vv[j];
    }
    indx[j] = imax;
    if (a[j][j] == 0)
      a[j][j] = T(1e-20);
    if (j != n) {
      const T dum = T(1) / a[j][j];
      for (int i = j + 1; i <= n; ++i)
        a[i][j] *= dum;
    }
  }
}

template <class T> void LUBackSubstitute(T **a, int n, const int *indx, T *b) {
  int ii = 0;
  for (int i = 1; i <= n; ++i) {
    const int ip = indx[i];
    T sum = b[ip];
    b[ip] = b[i];
    if (ii) {
      for (int j = ii; j < i; ++j)
        sum -= a[i][j] * b[j];
    } else if (sum != 0) {
      ii = i;
    }
    b[i] = sum;
  }
  for (int i = n; i >= 1; --i) {
    T sum = b[i];
    for (int j = i + 1; j <= n; ++j)
      sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
}

template <class T> void Invert(T **inverse, T **a, int n) {
  WorkVector<int> indx(1, n);
  WorkVector<T> col(1, n);
  T d;
  LUDecompose(a, n, indx.get(), &d);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i)
      col[i] = 0;
    col[j] = 1;
    LUBackSubstitute(a, n, indx.get(), col.get());
    for (int i = 1; i <= n; ++i)
      inverse[i][j] = col[i];
  }
}

// The result goes to a temporary first, then as one block to c[1][1] on.
template <class T, class F> void BlockResult(T **c, int rows, int cols, F element) {
  if (rows <= 0 || cols <= 0)
    return;
  const size_t n = static_cast<size_t>(rows) * cols;
  T small[64];
  std::vector<T> large;
  T *tmp = small;
  if (n > 64) {
    large.resize(n);
    tmp = large.data();
  }
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j)
      tmp[(i - 1) * static_cast<size_t>(cols) + (j - 1)] = element(i, j);
  std::memcpy(&c[1][1], tmp, n * sizeof(T));
}

template <class T> void Multiply(T **c, T **a, T **b, int rows, int inner, int cols) {
  if (cols == 0)
    cols = rows;
  if (inner == 0)
    inner = rows;
  BlockResult(c, rows, cols, [&](int i, int j) {
    T sum = 0;
    for (int k = 1; k <= inner; ++k)
      sum += a[i][k] * b[k][j];
    return sum;
  });
}

template <class T> T SafeProduct(T x, T y, bool skipZeros) {
  if (skipZeros && (x == 0 || y == 0))
    return 0;
  return x * y;
}

template <class T>
void TransposedMultiply(T **c, T **a, T **b, int inner, int rows, int cols, bool skipZeros) {
  if (rows == 0)
    rows = inner;
  if (cols == 0)
    cols = rows;
  BlockResult(c, rows, cols, [&](int i, int j) {
    T sum = 0;
    for (int k = 1; k <= inner; ++k)
      sum += SafeProduct(a[k][i], b[k][j], skipZeros);
    return sum;
  });
}

template <class T> T Hypot(T p, T q) {
  const T a = std::fabs(p), b = std::fabs(q);
  if (a > b) {
    const T r = b / a;
    return a * std::sqrt(T(1) + r * r);
  }
  if (b == 0)
    return 0;
  const T r = a / b;
  return b * std::sqrt(T(1) + r * r);
}

float HypotF(float p, float q) {
  const float a = std::fabs(p), b = std::fabs(q);
  if (a > b) {
    const float r = b / a, r2 = r * r;
    return static_cast<float>(a * std::sqrt(1.0 + r2));
  }
  if (b == 0.0f)
    return 0.0f;
  const float r = a / b, r2 = r * r;
  return static_cast<float>(b * std::sqrt(1.0 + r2));
}

inline float PythagOf(float p, float q) { return HypotF(p, q); }
inline double PythagOf(double p, double q) { return Hypot(p, q); }

template <class T> T SignOf(T a, T b) { return b >= 0 ? std::fabs(a) : -std::fabs(a); }

// Negligibility tests of the SVD: adding x to the norm estimate leaves it
// unchanged, judged in the precision Test.
template <class Test, class N, class X> bool Negligible(X x, N anorm) {
  return static_cast<Test>(static_cast<Test>(std::fabs(x)) + static_cast<Test>(anorm)) ==
         static_cast<Test>(anorm);
}

// Golub-Reinsch SVD: A (m x n) becomes U, w the singular values, v = V.
// T: storage and arithmetic; N: norm estimate; Test: precision of the
// negligibility test; raise: report a value that did not converge.
template <class T, class N, class Test> void SingularValues(T **a, int m, int n, T *w, T **v, bool raise) {
  WorkVector<T> work(1, n);
  T *rv1 = work.get();
  T g = 0, scale = 0;
  N anorm = 0;
  int l = 0, nm = 0;
  for (int i = 1; i <= n; ++i) {
    l = i + 1;
    rv1[i] = scale * g;
    g = scale = 0;
    T s = 0;
    if (i <= m) {
      for (int k = i; k <= m; ++k)
        scale += std::fabs(a[k][i]);
      if (scale != 0) {
        for (int k = i; k <= m; ++k) {
          a[k][i] /= scale;
          s += a[k][i] * a[k][i];
        }
        T f = a[i][i];
        g = -SignOf(std::sqrt(s), f);
        const T h = f * g - s;
        a[i][i] = f - g;
        for (int j = l; j <= n; ++j) {
          s = 0;
          for (int k = i; k <= m; ++k)
            s += a[k][i] * a[k][j];
          f = s / h;
          for (int k = i; k <= m; ++k)
            a[k][j] += f * a[k][i];
        }
        for (int k = i; k <= m; ++k)
          a[k][i] *= scale;
      }
    }
    w[i] = scale * g;
    g = s = scale = 0;
    if (i <= m && i != n) {
      for (int k = l; k <= n; ++k)
        scale += std::fabs(a[i][k]);
      if (scale != 0) {
        for (int k = l; k <= n; ++k) {
          a[i][k] /= scale;
          s += a[i][k] * a[i][k];
        }
        const T f = a[i][l];
        g = -SignOf(std::sqrt(s), f);
        const T h = f * g - s;
        a[i][l] = f - g;
        for (int k = l; k <= n; ++k)
          rv1[k] = a[i][k] / h;
        for (int j = l; j <= m; ++j) {
          s = 0;
          for (int k = l; k <= n; ++k)
            s += a[j][k] * a[i][k];
          for (int k = l; k <= n; ++k)
            a[j][k] += s * rv1[k];
        }
        for (int k = l; k <= n; ++k)
          a[i][k] *= scale;
      }
    }
    const N est = static_cast<N>(std::fabs(w[i]) + std::fabs(rv1[i]));
    if (est > anorm)
      anorm = est;
  }
  // Right-hand transformations.
  for (int i = n; i >= 1; --i) {
    if (i < n) {
      if (g != 0) {
        for (int j = l; j <= n; ++j)
          v[j][i] = (a[i][j] / a[i][l]) / g;
        for (int j = l; j <= n; ++j) {
          T s = 0;
          for (int k = l; k <= n; ++k)
            s += a[i][k] * v[k][j];
          for (int k = l; k <= n; ++k)
            v[k][j] += s * v[k][i];
        }
      }
      for (int j = l; j <= n; ++j)
        v[i][j] = v[j][i] = 0;
    }
    v[i][i] = 1;
    g = rv1[i];
    l = i;
  }
  // Left-hand transformations.
  for (int i = std::min(m, n); i >= 1; --i) {
    l = i + 1;
    g = w[i];
    for (int j = l; j <= n; ++j)
      a[i][j] = 0;
    if (g != 0) {
      g = T(1) / g;
      for (int j = l; j <= n; ++j) {
        T s = 0;
        for (int k = l; k <= m; ++k)
          s += a[k][i] * a[k][j];
        const T f = (s / a[i][i]) * g;
        for (int k = i; k <= m; ++k)
          a[k][j] += f * a[k][i];
      }
      for (int j = i; j <= m; ++j)
        a[j][i] *= g;
    } else {
      for (int j = i; j <= m; ++j)
        a[j][i] = 0;
    }
    ++a[i][i];
  }
  // Diagonalisation of the bidiagonal form.
  for (int k = n; k >= 1; --k) {
    for (int its = 1; its <= 30; ++its) {
      bool flag = true;
      for (l = k; l >= 1; --l) {
        nm = l - 1;
        if (Negligible<Test>(rv1[l], anorm)) {
          flag = false;
          break;
        }
        if (Negligible<Test>(w[nm], anorm))
          break;
      }
      if (flag) {
        T c = 0, s = 1;
        for (int i = l; i <= k; ++i) {
          const T f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (Negligible<Test>(f, anorm))
            break;
          g = w[i];
          T h = PythagOf(f, g);
          w[i] = h;
          h = T(1) / h;
          c = g * h;
          s = -f * h;
          for (int j = 1; j <= m; ++j) {
            const T y = a[j][nm], z = a[j][i];
            a[j][nm] = y * c + z * s;
            a[j][i] = z * c - y * s;
          }
        }
      }
      T z = w[k];
      if (l == k) {
        if (z < 0) {
          w[k] = -z;
          for (int j = 1; j <= n; ++j)
            v[j][k] = -v[j][k];
        }
        break;
      }
      if (its == 30 && raise)
        MathUtils::nrerror("no convergence in 30 svdcmp iterations");
      T x = w[l];
      nm = k - 1;
      T y = w[nm];
      g = rv1[nm];
      T h = rv1[k];
      T f = ((y - z) * (y + z) + (g - h) * (g + h)) / (T(2) * h * y);
      g = PythagOf(f, T(1));
      f = ((x - z) * (x + z) + h * ((y / (f + SignOf(g, f))) - h)) / x;
      T c = 1, s = 1;
      for (int j = l; j <= nm; ++j) {
        const int i = j + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = PythagOf(f, h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (int jj = 1; jj <= n; ++jj) {
          const T xv = v[jj][j], zv = v[jj][i];
          v[jj][j] = xv * c + zv * s;
          v[jj][i] = zv * c - xv * s;
        }
        z = PythagOf(f, h);
        w[j] = z;
        if (z != 0) {
          z = T(1) / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (int jj = 1; jj <= m; ++jj) {
          const T ya = a[jj][j], za = a[jj][i];
          a[jj][j] = ya * c + za * s;
          a[jj][i] = za * c - ya * s;
        }
      }
      rv1[l] = 0;
      rv1[k] = f;
      w[k] = x;
    }
  }
}

template <class U, class B, class X> void SVDBackSubstitute(U **u, U *w, U **v, int m, int n, B *b, X *x) {
  WorkVector<U> work(1, n);
  U *tmp = work.get();
  for (int j = 1; j <= n; ++j) {
    U s = 0;
    if (w[j] != 0) {
      for (int i = 1; i <= m; ++i)
        s += u[i][j] * b[i];
      s /= w[j];
    }
    tmp[j] = s;
  }
  for (int j = 1; j <= n; ++j) {
    U s = 0;
    for (int k = 1; k <= n; ++k)
      s += v[j][k] * tmp[k];
    x[j] = s;
  }
}

} // namespace

void MathUtils::ludcmp(float **a, int n, int *pivots, float *parity) { LUDecompose(a, n, pivots, parity); }
void MathUtils::d_ludcmp(double **a, int n, int *pivots, double *parity) {
  LUDecompose(a, n, pivots, parity);
}
void MathUtils::lubksb(float **lu, int n, int *pivots, float *b) { LUBackSubstitute(lu, n, pivots, b); }
void MathUtils::d_lubksb(double **lu, int n, int *pivots, double *b) { LUBackSubstitute(lu, n, pivots, b); }
void MathUtils::InvertMatrix(float **inverse, float **a, int n) { Invert(inverse, a, n); }
void MathUtils::InvertDMatrix(double **inverse, double **a, int n) { Invert(inverse, a, n); }

void MathUtils::MMult(float **c, float **a, float **b, int rows, int inner, int cols) {
  Multiply(c, a, b, rows, inner, cols);
}
void MathUtils::DMMult(double **c, double **a, double **b, int rows, int inner, int cols) {
  Multiply(c, a, b, rows, inner, cols);
}
void MathUtils::TMMult(float **c, float **a, float **b, int inner, int rows, int cols) {
  TransposedMultiply(c, a, b, inner, rows, cols, true);
}
void MathUtils::TDMMult(double **c, double **a, double **b, int inner, int rows, int cols) {
  TransposedMultiply(c, a, b, inner, rows, cols, false);
}

namespace {
template <class T, class Op> void ElementWise(T **c, T **a, T **b, int rows, int cols, Op op) {
  if (cols == 0)
    cols = rows;
  BlockResult(c, rows, cols, [&](int i, int j) { return op(a[i][j], b[i][j]); });
}
} // namespace

void MathUtils::MAdd(float **c, float **a, float **b, int rows, int cols) {
  ElementWise(c, a, b, rows, cols, std::plus<float>());
}
void MathUtils::DMAdd(double **c, double **a, double **b, int rows, int cols) {
  ElementWise(c, a, b, rows, cols, std::plus<double>());
}
void MathUtils::MSubtr(float **c, float **a, float **b, int rows, int cols) {
  ElementWise(c, a, b, rows, cols, std::minus<float>());
}
void MathUtils::DMSubtr(double **c, double **a, double **b, int rows, int cols) {
  ElementWise(c, a, b, rows, cols, std::minus<double>());
}

void MathUtils::svdcmp(float **a, int m, int n, float *w, float **v) {
  SingularValues<float, float, float>(a, m, n, w, v, true);
}
void MathUtils::dsvdcmp(float **a, int m, int n, float *w, float **v) {
  SingularValues<float, float, double>(a, m, n, w, v, false);
}
// The work vector is long double where that type is a double; here it is
// kept in double for the same results.
void MathUtils::dsvdcmp_double(double **a, int m, int n, double *w, double **v) {
  SingularValues<double, double, double>(a, m, n, w, v, true);
}

void MathUtils::svbksb(float **u, float *w, float **v, int m, int n, float *b, float *x) {
  SVDBackSubstitute(u, w, v, m, n, b, x);
}
void MathUtils::dsvbksb(double **u, double *w, double **v, int m, int n, float *b, double *x) {
  SVDBackSubstitute(u, w, v, m, n, b, x);
}

void MathUtils::rotate(float **a, float s, float tau, int i, int j, int k, int l) {
  const float g = a[i][j], h = a[k][l];
  a[i][j] = g - s * (h + g * tau);
  a[k][l] = h + s * (g - h * tau);
}

void MathUtils::jacobi(float **a, int n, float *d, float **v, int *rotations) {
  WorkVector<float> bv(1, n), zv(1, n);
  float *b = bv.get(), *z = zv.get();
  for (int p = 1; p <= n; ++p) {
    for (int q = 1; q <= n; ++q)
      v[p][q] = 0.0f;
    v[p][p] = 1.0f;
    b[p] = d[p] = a[p][p];
    z[p] = 0.0f;
  }
  *rotations = 0;
  for (int sweep = 1; sweep <= 50; ++sweep) {
    float sm = 0.0f;
    for (int p = 1; p < n; ++p)
      for (int q = p + 1; q <= n; ++q)
        sm += std::fabs(a[p][q]);
    if (sm == 0.0f)
      return;
    const float tresh = sweep < 4 ? 0.2f * sm / static_cast<float>(n * n) : 0.0f;
    for (int p = 1; p < n; ++p) {
      for (int q = p + 1; q <= n; ++q) {
        const float g = 100.0f * std::fabs(a[p][q]);
        if (sweep > 4 && static_cast<float>(std::fabs(d[p]) + g) == std::fabs(d[p]) &&
            static_cast<float>(std::fabs(d[q]) + g) == std::fabs(d[q])) {
          a[p][q] = 0.0f;
        } else if (std::fabs(a[p][q]) > tresh) {
          float h = d[q] - d[p];
          float t;
          if (static_cast<float>(std::fabs(h) + g) == std::fabs(h)) {
            t = a[p][q] / h;
          } else {
            const float theta = 0.5f * h / a[p][q];
            t = 1.0f / (std::fabs(theta) + std::sqrt(1.0f + theta * theta));
            if (theta < 0.0f)
              t = -t;
          }
          const float c = 1.0f / std::sqrt(1.0f + t * t), s = t * c, tau = s / (1.0f + c);
          h = t * a[p][q];
          z[p] -= h;
          z[q] += h;
          d[p] -= h;
          d[q] += h;
          a[p][q] = 0.0f;
          for (int j = 1; j < p; ++j)
            rotate(a, s, tau, j, p, j, q);
          for (int j = p + 1; j < q; ++j)
            rotate(a, s, tau, p, j, j, q);
          for (int j = q + 1; j <= n; ++j)
            rotate(a, s, tau, p, j, q, j);
          for (int j = 1; j <= n; ++j)
            rotate(v, s, tau, j, p, j, q);
          ++*rotations;
        }
      }
    }
    for (int p = 1; p <= n; ++p) {
      b[p] += z[p];
      d[p] = b[p];
      z[p] = 0.0f;
    }
  }
  nrerror("Too many iterations in routine jacobi");
}

void MathUtils::eigsrt(float *d, float **v, int n) {
  for (int i = 1; i < n; ++i) {
    int k = i;
    float p = d[i];
    for (int j = i + 1; j <= n; ++j)
      if (d[j] >= p)
        p = d[k = j];
    if (k != i) {
      d[k] = d[i];
      d[i] = p;
      for (int j = 1; j <= n; ++j)
        std::swap(v[j][i], v[j][k]);
    }
  }
}

float MathUtils::pythag(float p, float q) { return HypotF(p, q); }
float MathUtils::dpythag(float p, float q) { return HypotF(p, q); }
long double MathUtils::dpythag_long(long double p, long double q) { return Hypot(p, q); }
