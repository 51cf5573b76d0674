#include "plugins/netmap/RestingStateICA.h"

#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr const char *kNoMemory = "Error allocating memory!";
constexpr const char *kSingular = "Inversion error: Singular matrix!";
constexpr int kMaxIterations = 1000;
constexpr double kTolerance = 0.0001;

RestingStateICA *gICA = nullptr;

// The 15-bit linear congruential generator of the C libraries that stop at 32767.
struct Rand15 {
  uint32_t state = 0;
  bool seeded = false;
  int next() {
    if (!seeded)
      seed(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
  void seed(uint32_t s) {
    state = s;
    seeded = true;
  }
};
Rand15 gRand;

// Row pointers into one block: rows stay apart by exactly `cols`.
double **Allocate(int rows, int cols) {
  const size_t r = static_cast<size_t>(std::max(rows, 0)), c = static_cast<size_t>(std::max(cols, 0));
  if (c != 0 && r > std::numeric_limits<size_t>::max() / sizeof(double) / c)
    throw plat::Exception(kNoMemory);
  auto **m = static_cast<double **>(std::malloc(std::max<size_t>(r, 1) * sizeof(double *)));
  if (!m)
    throw plat::Exception(kNoMemory);
  auto *block = static_cast<double *>(std::malloc(std::max<size_t>(r * c, 1) * sizeof(double)));
  if (!block) {
    std::free(m);
    throw plat::Exception(kNoMemory);
  }
  for (size_t i = 0; i < r; ++i)
    m[i] = block + i * c;
  if (r == 0)
    m[0] = block;
  return m;
}

// Owns a matrix of the routines for the span of one computation.
class Mat {
public:
  Mat(int rows, int cols) : fRows(rows), fCols(cols), fM(mat_create(rows, cols)) {}
  ~Mat() { mat_delete(fM, fRows, fCols); }
  Mat(const Mat &) = delete;
  Mat &operator=(const Mat &) = delete;
  operator double **() const { return fM; }
  double *operator[](int i) const { return fM[i]; }

private:
  int fRows, fCols;
  double **fM;
};

class Vec {
public:
  explicit Vec(int n) : fV(vect_create(n)) {}
  ~Vec() { vect_delete(fV); }
  Vec(const Vec &) = delete;
  Vec &operator=(const Vec &) = delete;
  operator double *() const { return fV; }

private:
  double *fV;
};

// W := U_w . diag(1 / s) . U_w^T . W, i.e. (W W^T)^(-1/2) W.
void SymmetricDecorrelation(double **w, int n) {
  Mat u(n, n), v(n, n), d(n, n), t1(n, n), t2(n, n), ut(n, n);
  Vec s(n);
  mat_copy(w, n, n, u);
  svdcmp(u, n, n, s, v);
  vect_apply_fx(s, n, fx_inv, 0.0);
  mat_diag(s, n, d);
  mat_transpose(u, n, n, ut);
  mat_mult(u, n, n, d, n, n, t1);
  mat_mult(t1, n, n, ut, n, n, t2);
  mat_mult(t2, n, n, w, n, n, t1);
  mat_copy(t1, n, n, w);
}

// Four doubles at a time, in the compiler's vector types: every lane does
// what the scalar code does, on any processor.
// The helpers are always inlined, so the vector types never cross a call:
// the note about their ABI (raised again where the file ends) does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double V4 __attribute__((vector_size(32)));
typedef int64_t I4 __attribute__((vector_size(32)));

inline __attribute__((always_inline)) V4 Load4(const double *p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline __attribute__((always_inline)) void Store4(double *p, V4 v) { std::memcpy(p, &v, sizeof v); }
inline __attribute__((always_inline)) V4 Splat4(double x) { return V4{x, x, x, x}; }

// tanh through the exponential, t = 1 - 2 / (e^(2|x|) + 1) with the sign of
// x, within a few units of 2^-53 of the library's value. 2|x| is held to 40,
// where t is 1 already.
inline __attribute__((always_inline)) V4 Tanh4(V4 x) {
  const I4 signBit = I4{INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN};
  const V4 magnitude = (V4)((I4)x & ~signBit);
  V4 y = magnitude + magnitude;
  y = y < Splat4(40.0) ? y : Splat4(40.0);
  // y = k ln 2 + r, |r| <= ln 2 / 2; k sits in the low bits of the shifted sum.
  const V4 shifter = Splat4(0x1.8p52);
  const V4 shifted = y * Splat4(1.4426950408889634) + shifter;
  const V4 k = shifted - shifter;
  const V4 r = (y - k * Splat4(6.93147180369123816490e-01)) - k * Splat4(1.90821492927058770002e-10);
  // e^r by its series to the 13th power: the first term left out is below 2^-57.
  static constexpr double kTerms[] = {1.0 / 6227020800.0,
                                      1.0 / 479001600.0,
                                      1.0 / 39916800.0,
                                      1.0 / 3628800.0,
                                      1.0 / 362880.0,
                                      1.0 / 40320.0,
                                      1.0 / 5040.0,
                                      1.0 / 720.0,
                                      1.0 / 120.0,
                                      1.0 / 24.0,
                                      1.0 / 6.0,
                                      0.5,
                                      1.0,
                                      1.0};
  V4 p = Splat4(kTerms[0]);
  for (size_t t = 1; t < sizeof kTerms / sizeof kTerms[0]; ++t)
    p = p * r + Splat4(kTerms[t]);
  const I4 exponent = ((I4)shifted - (I4)shifter + 1023) << 52;
  const V4 e = p * (V4)exponent;
  const V4 t = Splat4(1.0) - Splat4(2.0) / (e + Splat4(1.0));
  return (V4)((I4)t | ((I4)x & signBit));
}

// y += a x over n elements, each as the plain loop computes it.
inline __attribute__((always_inline)) void AddScaled(double *y, const double *x, double a, int n) {
  const V4 av = Splat4(a);
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    Store4(y + j, Load4(y + j) + av * Load4(x + j));
    Store4(y + j + 4, Load4(y + j + 4) + av * Load4(x + j + 4));
  }
  for (; j + 4 <= n; j += 4)
    Store4(y + j, Load4(y + j) + av * Load4(x + j));
  for (; j < n; ++j)
    y[j] += a * x[j];
}

// One pass of the fixed-point update over the voxels, a block of them at a
// time so that G never leaves the cache: G = tanh(W . X1), Egx = G . Xt and
// e = the row means of 1 - G^2. Every sum runs over its terms in the order
// the matrix routines take them (k, then the voxels one after the other).
// Xt's rows lie one after the other (Allocate).
__attribute__((target_clones("avx2", "default"))) void
UpdateSums(double **W, double **X1, double **Xt, int rows, int compc, double **Egx, double *e) {
  constexpr int kBlock = 256;
  const size_t c = static_cast<size_t>(compc);
  // Rows of Xt and Egx padded with zeros to whole vectors.
  const size_t pad = (c + 3) / 4 * 4;
  std::vector<double> g(c * kBlock), sums(c, 0.0), w(c * c), xt(pad * kBlock, 0.0), egx(c * pad, 0.0);
  for (size_t i = 0; i < c; ++i)
    std::copy(W[i], W[i] + compc, w.begin() + static_cast<ptrdiff_t>(i * c));
  for (int v0 = 0; v0 < rows; v0 += kBlock) {
    const int n = std::min(kBlock, rows - v0), n4 = n / 4 * 4;
    for (size_t i = 0; i < c; ++i) {
      double *gi = g.data() + i * kBlock;
      const double *wi = w.data() + i * c;
      // Four vectors at a time: their sums and their tanh are four
      // independent chains for the processor to overlap.
      int v = 0;
      for (; v + 16 <= n; v += 16) {
        V4 y0 = Splat4(0.0), y1 = y0, y2 = y0, y3 = y0;
        for (size_t k = 0; k < c; ++k) {
          const V4 wk = Splat4(wi[k]);
          const double *x = X1[k] + v0 + v;
          y0 += wk * Load4(x);
          y1 += wk * Load4(x + 4);
          y2 += wk * Load4(x + 8);
          y3 += wk * Load4(x + 12);
        }
        Store4(gi + v, Tanh4(y0));
        Store4(gi + v + 4, Tanh4(y1));
        Store4(gi + v + 8, Tanh4(y2));
        Store4(gi + v + 12, Tanh4(y3));
      }
      for (; v < n4; v += 4) {
        V4 y = Splat4(0.0);
        for (size_t k = 0; k < c; ++k)
          y += Splat4(wi[k]) * Load4(X1[k] + v0 + v);
        Store4(gi + v, Tanh4(y));
      }
      for (; v < n; ++v) {
        double y = 0.0;
        for (size_t k = 0; k < c; ++k)
          y += wi[k] * X1[k][v0 + v];
        gi[v] = Tanh4(Splat4(y))[0];
      }
    }
    for (int v = 0; v < n; ++v)
      for (size_t i = 0; i < c; ++i) {
        const double gv = g[i * kBlock + static_cast<size_t>(v)];
        sums[i] += 1.0 - gv * gv;
      }
    const double *from = Xt[0] + static_cast<size_t>(v0) * c;
    for (int v = 0; v < n; ++v)
      std::copy(from + static_cast<size_t>(v) * c, from + static_cast<size_t>(v + 1) * c,
                xt.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(v) * pad));
    for (size_t i = 0; i < c; ++i) {
      const double *gi = g.data() + i * kBlock;
      double *acc = egx.data() + i * pad;
      for (size_t j = 0; j < pad; j += 8) {
        // Two vectors of the row at a time (the last one alone where the row ends).
        const bool two = j + 4 < pad;
        V4 a0 = Load4(acc + j), a1 = two ? Load4(acc + j + 4) : Splat4(0.0);
        for (int v = 0; v < n; ++v) {
          const V4 gv = Splat4(gi[v]);
          const double *row = xt.data() + static_cast<size_t>(v) * pad + j;
          a0 += gv * Load4(row);
          if (two)
            a1 += gv * Load4(row + 4);
        }
        Store4(acc + j, a0);
        if (two)
          Store4(acc + j + 4, a1);
      }
    }
  }
  for (size_t i = 0; i < c; ++i) {
    std::copy(egx.begin() + static_cast<ptrdiff_t>(i * pad),
              egx.begin() + static_cast<ptrdiff_t>(i * pad + c), Egx[i]);
    e[i] = sums[i] / rows;
  }
}

} // namespace

// ---- Element functions

double fx_div_c(double x, double c) { return x / c; }
double fx_inv_sqrt(double x, double) { return 1.0 / std::sqrt(x); }
double fx_inv(double x, double) { return 1.0 / x; }
double fx_tanh(double x, double) { return std::tanh(x); }
double fx_1sub_sqr(double x, double) { return 1.0 - x * x; }
double fx_rand(double, double) { return gRand.next() / 32767.0; }
void fx_rand_seed(uint32_t seed) { gRand.seed(seed); }

// ---- Storage

double **mat_create(int rows, int cols) { return Allocate(rows, cols); }

double *vect_create(int n) {
  auto *v = static_cast<double *>(std::malloc(static_cast<size_t>(std::max(n, 1)) * sizeof(double)));
  if (!v)
    throw plat::Exception(kNoMemory);
  return v;
}

void mat_delete(double **m, int, int) {
  if (!m)
    return;
  std::free(m[0]);
  std::free(m);
}

void vect_delete(double *v) { std::free(v); }

// ---- Routines

void mat_zeroize(double **m, int rows, int cols) {
  for (int i = 0; i < rows; ++i)
    std::fill(m[i], m[i] + cols, 0.0);
}

void vect_zeroize(double *v, int n) { std::fill(v, v + n, 0.0); }

void vect_apply_fx(double *v, int n, ica_fx fx, double par) {
  for (int i = 0; i < n; ++i)
    v[i] = fx(v[i], par);
}

void mat_apply_fx(double **m, int rows, int cols, ica_fx fx, double par) {
  for (int i = 0; i < rows; ++i)
    vect_apply_fx(m[i], cols, fx, par);
}

void mat_copy(double **a, int rows, int cols, double **b) {
  for (int i = 0; i < rows; ++i)
    std::copy(a[i], a[i] + cols, b[i]);
}

void mat_mean_rows(double **m, int rows, int cols, double *v) {
  for (int i = 0; i < rows; ++i)
    v[i] = std::accumulate(m[i], m[i] + cols, 0.0) / cols;
}

double mat_max_diag(double **m, int rows, int cols) {
  double best = m[0][0];
  for (int i = 1; i < std::min(rows, cols); ++i)
    best = std::max(best, m[i][i]);
  return best;
}

void mat_diag(double *v, int n, double **m) {
  mat_zeroize(m, n, n);
  for (int i = 0; i < n; ++i)
    m[i][i] = v[i];
}

void mat_transpose(double **a, int rows, int cols, double **b) {
  // Tiles keep both sides in cache on the voxel-sized matrices.
  constexpr int kTile = 32;
  for (int i0 = 0; i0 < rows; i0 += kTile)
    for (int j0 = 0; j0 < cols; j0 += kTile)
      for (int i = i0; i < std::min(rows, i0 + kTile); ++i)
        for (int j = j0; j < std::min(cols, j0 + kTile); ++j)
          b[j][i] = a[i][j];
}

void mat_inverse(double **a, int n, double **b) {
  Mat m(n, 2 * n);
  for (int i = 0; i < n; ++i) {
    std::copy(a[i], a[i] + n, m[i]);
    std::fill(m[i] + n, m[i] + 2 * n, 0.0);
    m[i][n + i] = 1.0;
  }
  const double eps = std::ldexp(1.0, -52);
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
        pivot = r;
    if (std::fabs(m[pivot][c]) <= eps)
      throw plat::Exception(kSingular);
    if (pivot != c)
      std::swap_ranges(m[c], m[c] + 2 * n, m[pivot]);
    const double p = m[c][c];
    for (int j = 0; j < 2 * n; ++j)
      m[c][j] /= p;
    for (int r = 0; r < n; ++r) {
      if (r == c || m[r][c] == 0.0)
        continue;
      const double f = m[r][c];
      for (int j = 0; j < 2 * n; ++j)
        m[r][j] -= f * m[c][j];
    }
  }
  for (int i = 0; i < n; ++i)
    std::copy(m[i] + n, m[i] + 2 * n, b[i]);
}

void mat_sub(double **a, double **b, int rows, int cols, double **c) {
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      c[i][j] = a[i][j] - b[i][j];
}

__attribute__((target_clones("avx2", "default"))) void mat_mult(double **a, int ra, int ca, double **b, int,
                                                                int cb, double **c) {
  mat_zeroize(c, ra, cb);
  // A small result (the covariance of the voxel courses): a band of its
  // rows stays in the nearest cache while a stretch of b's rows passes, the
  // stretches in order, so that every element sums its terms in the order
  // of k as an untiled loop would.
  if (static_cast<int64_t>(ra) * cb <= 64 * 1024) {
    constexpr int kStretch = 64;
    const int band = std::max(1, 2048 / std::max(cb, 1));
    for (int k0 = 0; k0 < ca; k0 += kStretch) {
      const int k1 = std::min(ca, k0 + kStretch);
      for (int i0 = 0; i0 < ra; i0 += band) {
        const int i1 = std::min(ra, i0 + band);
        for (int k = k0; k < k1; ++k)
          for (int i = i0; i < i1; ++i)
            AddScaled(c[i], b[k], a[i][k], cb);
      }
    }
    return;
  }
  // A wide result: a block of columns of c and b at a time.
  constexpr int kBlock = 512;
  for (int j0 = 0; j0 < cb; j0 += kBlock) {
    const int j1 = std::min(cb, j0 + kBlock);
    for (int i = 0; i < ra; ++i) {
      double *ci = c[i];
      for (int k = 0; k < ca; ++k)
        AddScaled(ci + j0, b[k] + j0, a[i][k], j1 - j0);
    }
  }
}

void mat_center(double **m, int rows, int cols, double *means) {
  vect_zeroize(means, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      means[j] += m[i][j];
  for (int j = 0; j < cols; ++j)
    means[j] /= rows;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      m[i][j] -= means[j];
}

void mat_decenter(double **m, int rows, int cols, double *means) {
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      m[i][j] += means[j];
}

// ---- Singular value decomposition

void svdcmp(double **a, int m, int n, double *w, double **v) {
  if (m < n) {
    std::fputs("You must augment A with extra zero rows.\n", stderr);
    return;
  }
  // The decomposition runs 1-based on copies.
  std::vector<double> ab(static_cast<size_t>(m + 1) * (n + 1)), vb(static_cast<size_t>(n + 1) * (n + 1)),
      wb(static_cast<size_t>(n + 1));
  std::vector<double *> ar(static_cast<size_t>(m + 1)), vr(static_cast<size_t>(n + 1));
  for (int i = 0; i <= m; ++i)
    ar[static_cast<size_t>(i)] = ab.data() + static_cast<size_t>(i) * (n + 1);
  for (int i = 0; i <= n; ++i)
    vr[static_cast<size_t>(i)] = vb.data() + static_cast<size_t>(i) * (n + 1);
  for (int i = 0; i < m; ++i)
    std::copy(a[i], a[i] + n, ar[static_cast<size_t>(i + 1)] + 1);
  try {
    MathUtils::dsvdcmp_double(ar.data(), m, n, wb.data(), vr.data());
  } catch (const plat::Exception &) {
    std::fputs("No convergence in 30 iterations.\n", stderr);
  }
  for (int i = 0; i < m; ++i)
    std::copy(ar[static_cast<size_t>(i + 1)] + 1, ar[static_cast<size_t>(i + 1)] + 1 + n, a[i]);
  for (int i = 0; i < n; ++i)
    std::copy(vr[static_cast<size_t>(i + 1)] + 1, vr[static_cast<size_t>(i + 1)] + 1 + n, v[i]);
  std::copy(wb.begin() + 1, wb.end(), w);
}

void svd_sort_descending(double **u, int m, int n, double *w, double **v) {
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [w](int x, int y) { return w[x] > w[y]; });
  std::vector<double> ws(w, w + n), row(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j)
    w[j] = ws[static_cast<size_t>(order[static_cast<size_t>(j)])];
  auto permute = [&](double **mat, int rows) {
    for (int i = 0; i < rows; ++i) {
      for (int j = 0; j < n; ++j)
        row[static_cast<size_t>(j)] = mat[i][order[static_cast<size_t>(j)]];
      std::copy(row.begin(), row.end(), mat[i]);
    }
  };
  permute(u, m);
  permute(v, n);
}

// ---- FastICA

double ica_limit(double **m, int n) {
  double lim = 0.0;
  for (int i = 0; i < n; ++i)
    lim = std::max(lim, std::fabs(std::fabs(m[i][i]) - 1.0));
  return lim;
}

int fastICA(double **X, int rows, int cols, int compc, double **K, double **W, double **A, double **S,
            FastICATimes *times) {
  Vec means(cols);
  mat_center(X, rows, cols, means);

  // Whitening from the covariance of the centred courses.
  Mat XT(cols, rows), V(cols, cols), D(cols, cols), U(cols, cols);
  Vec d(cols);
  mat_transpose(X, rows, cols, XT);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      X[i][j] /= rows;
  mat_mult(XT, cols, rows, X, rows, cols, V);
  svdcmp(V, cols, cols, d, D);
  // The largest components first: svdcmp's order is not by size.
  svd_sort_descending(V, cols, cols, d, D);
  vect_apply_fx(d, cols, fx_inv_sqrt, 0.0);
  mat_diag(d, cols, D);
  mat_transpose(V, cols, cols, U);
  mat_mult(D, cols, cols, U, cols, cols, V); // V: the whitening matrix

  Mat X1(compc, rows);
  mat_mult(V, compc, cols, XT, cols, rows, X1);

  mat_apply_fx(W, compc, compc, fx_rand, 0.0);
  SymmetricDecorrelation(W, compc);

  Mat Xt(rows, compc);
  mat_transpose(X1, compc, rows, Xt);
  mat_apply_fx(Xt, rows, compc, fx_div_c, rows);

  Mat Egx(compc, compc), W1(compc, compc), DW(compc, compc), De(compc, compc), WT(compc, compc),
      C(compc, compc);
  Vec e(compc);
  int iterations = 0;
  const auto started = std::chrono::steady_clock::now();
  for (int it = 0; it < kMaxIterations; ++it) {
    iterations = it + 1;
    // G := tanh(W . X1), Egx := G . Xt, e := the row means of 1 - G^2.
    UpdateSums(W, X1, Xt, rows, compc, Egx, e);
    mat_diag(e, compc, De);
    mat_mult(De, compc, compc, W, compc, compc, DW);
    mat_sub(Egx, DW, compc, compc, W1);
    SymmetricDecorrelation(W1, compc);
    mat_transpose(W, compc, compc, WT);
    mat_mult(W1, compc, compc, WT, compc, compc, C);
    const double lim = ica_limit(C, compc);
    mat_copy(W1, compc, compc, W);
    if (lim <= kTolerance)
      break;
  }
  if (times) {
    times->iterations = iterations;
    times->iterationSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }

  // X as it came.
  mat_transpose(XT, cols, rows, X);
  mat_decenter(X, rows, cols, means);

  for (int i = 0; i < cols; ++i)
    for (int j = 0; j < compc; ++j)
      K[i][j] = V[j][i];
  Mat B(compc, cols), BX(compc, rows);
  mat_mult(W, compc, compc, V, compc, cols, B);
  mat_mult(B, compc, cols, XT, cols, rows, BX);
  mat_transpose(BX, compc, rows, S);

  Mat Bq(compc, compc), BqT(compc, compc), BB(compc, compc), BBi(compc, compc), At(compc, compc);
  for (int i = 0; i < compc; ++i)
    std::copy(B[i], B[i] + compc, Bq[i]);
  mat_transpose(Bq, compc, compc, BqT);
  mat_mult(Bq, compc, compc, BqT, compc, compc, BB);
  mat_inverse(BB, compc, BBi);
  mat_mult(BqT, compc, compc, BBi, compc, compc, At);
  mat_transpose(At, compc, compc, A);
  mat_transpose(W, compc, compc, WT);
  mat_copy(WT, compc, compc, W);
  return iterations;
}

// ---- Driver

RestingStateICA *RestingStateICA::instance() {
  if (!gICA)
    gICA = new RestingStateICA();
  return gICA;
}

void RestingStateICA::DeleteInstance() {
  delete gICA;
  gICA = nullptr;
}

RestingStateICA::~RestingStateICA() { FreeAll(); }

void RestingStateICA::FreeAll() {
  ::mat_delete(fData, fVoxels, fDynamics);
  ::mat_delete(fMaps, fVoxels, fMapComponents);
  fData = fMaps = nullptr;
}

double **RestingStateICA::mat_create(int rows, int cols) { return ::mat_create(rows, cols); }

void RestingStateICA::initialize(WinDomainInterface *domain, int components) {
  FreeAll();
  fDomain = domain;
  ImageList *images = domain ? domain->getActiveImageArray() : nullptr;
  const nImage *first = images && images->Count() > 0 ? images->getItem(0) : nullptr;
  fRows = first ? first->height : 0;
  fColumns = first ? first->width : 0;
  fSlices = domain ? domain->getSliceCount() : 0;
  fDynamics = domain ? domain->getDynScanCount() : 0;
  fVoxels = fRows * fColumns * fSlices;
  fComponents = components;
  fData = mat_create(fVoxels, fDynamics);
  mat_zeroize(fData, fVoxels, fDynamics);
}

void RestingStateICA::getData() {
  // Every image of the series: the active list of a series browsed through
  // its volumes holds the current slice alone.
  ImageList *images = fDomain ? fDomain->getAllImageArray() : nullptr;
  if (!images && fDomain)
    images = fDomain->getActiveImageArray();
  const int plane = fRows * fColumns;
  for (int i = 0; images && i < images->Count(); ++i) {
    const nImage *image = images->getItem(i);
    const int s = image->sliceNo - 1, d = image->dynamicNo - 1;
    if (s < 0 || s >= fSlices || d < 0 || d >= fDynamics || !image->pixels)
      continue;
    const int n = std::min(plane, image->width * image->height);
    for (int k = 0; k < n; ++k)
      fData[s * plane + k][d] = image->pixels[k];
  }
}

void RestingStateICA::allocateOutputMaps(int components) {
  ::mat_delete(fMaps, fVoxels, fMapComponents);
  fMaps = nullptr;
  fMaps = mat_create(fVoxels, components);
  mat_zeroize(fMaps, fVoxels, components);
  fMapComponents = components;
}

int RestingStateICA::doICA() {
  const int c = fComponents;
  Mat K(fDynamics, c), W(c, c), A(c, c);
  return fastICA(fData, fVoxels, fDynamics, c, K, W, A, fMaps);
}

ImageList *RestingStateICA::exportOutputMapAsImgList() {
  auto list = std::make_unique<ImageList>();
  const int plane = fRows * fColumns;
  for (int i = 0; fMaps && i < std::min(fComponents, fMapComponents); ++i) {
    auto image = std::make_unique<nImage>(nullptr, "OUTPUT MAP");
    image->imageNo = i + 1;
    image->width = fColumns;
    image->height = fRows;
    image->pixelCount = plane;
    image->Allocate();
    image->infoLines = std::make_unique<plat::TStringList>();
    for (int k = 0; k < std::min(plane, fVoxels); ++k)
      image->pixels[k] = static_cast<int16_t>(static_cast<int32_t>(std::trunc(100.0 * fMaps[k][i])));
    list->Add(image.release());
  }
  return list.release();
}
