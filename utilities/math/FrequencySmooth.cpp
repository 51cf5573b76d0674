#include "utilities/math/FrequencySmooth.h"

#include "platform/rtl/CpuDispatch.h"
#include "utilities/math/MathUtilsDetail.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace utilities::detail {
namespace {

// Sequences transformed together: one per lane of a strip.
constexpr int kStrip = 32;
// The four planes of a strip start this many floats apart beyond their size:
// the rows a four-point stage reads together lie a power of two apart, and
// planes that also did would share the same cache sets.
constexpr size_t kSkew = 128;

#define VELM_INLINE __attribute__((always_inline)) inline

// The factors of a length-n transform in the order its stages take them:
// for each four-point stage of length m (n, n / 4, ...), w^p, w^2p and w^3p
// with w = e^(-2 pi i / m), p < m / 4. A last stage of length 2 needs none.
struct Twiddles {
  std::vector<float> re, im;
  void make(int n) {
    re.clear();
    im.clear();
    for (int m = n; m >= 4; m /= 4)
      for (int p = 0; p < m / 4; ++p)
        for (int k = 1; k <= 3; ++k) {
          const double a = -2.0 * M_PI * k * p / m;
          re.push_back(static_cast<float>(std::cos(a)));
          im.push_back(static_cast<float>(std::sin(a)));
        }
  }
};

struct Planes {
  float *re, *im;
};

// What a thread keeps from one smoothing to the next: the tables of the
// last size and window, and the work space.
struct State {
  int w = 0, h = 0;
  int M = 0;  // points of the packed column transform (h / 2; 0 for a single row)
  int K = 0;  // column frequencies kept, 0..h/2
  int Kp = 0; // K rounded up to whole vectors
  Twiddles rows, columns;
  std::vector<float> turnRe, turnIm; // e^(-2 pi i k / h), k = 0..M
  std::vector<float> aRe, aIm;       // K rows of w: the column transforms
  std::vector<float> bRe, bIm;       // w rows of Kp: the same, turned
  std::vector<float> scratch;        // four planes of a strip
  int percentX = -1, percentY = -1;
  std::vector<float> weights; // w rows of Kp, with the scale of the transforms

  void prepare(int width, int height) {
    if (width == w && height == h)
      return;
    w = width;
    h = height;
    M = h >= 2 ? h / 2 : 0;
    K = h >= 2 ? M + 1 : 1;
    Kp = (K + 7) / 8 * 8;
    rows.make(w);
    if (M > 1)
      columns.make(M);
    turnRe.assign(size_t(M) + 1, 0.0f);
    turnIm.assign(size_t(M) + 1, 0.0f);
    for (int k = 0; k <= M; ++k) {
      const double a = -2.0 * M_PI * k / h;
      turnRe[size_t(k)] = static_cast<float>(std::cos(a));
      turnIm[size_t(k)] = static_cast<float>(std::sin(a));
    }
    auto fresh = [](std::vector<float> &v, size_t n) {
      std::vector<float>().swap(v);
      v.assign(n, 0.0f);
    };
    fresh(aRe, size_t(K) * size_t(w));
    fresh(aIm, size_t(K) * size_t(w));
    fresh(bRe, size_t(w) * size_t(Kp));
    fresh(bIm, size_t(w) * size_t(Kp));
    fresh(scratch, size_t(4) * (size_t(std::max(M, w)) * kStrip + kSkew));
    fresh(weights, size_t(w) * size_t(Kp));
    percentX = percentY = -1;
  }

  // The window of FFTSmooth: a weight per column frequency (its magnitude l
  // over w points, the Nyquist column dropped) times a weight per row
  // frequency g, over the whole spectrum, with the scale that the transforms
  // leave folded in.
  void window(int px, int py) {
    if (px == percentX && py == percentY)
      return;
    percentX = px;
    percentY = py;
    const double fx = std::max(px, 1) / 100.0, fy = std::max(py, 1) / 100.0;
    const double kx = 0.5 / (fx * fx), ky = 0.5 / (fy * fy);
    const double qRows = static_cast<double>(h * h / 4), qCols = static_cast<double>(w * w / 4);
    const double scale = h >= 2 ? 1.0 / (2.0 * w * h) : 1.0 / w;
    std::fill(weights.begin(), weights.end(), 0.0f);
    for (int x = 0; x < w; ++x) {
      const int l = x <= w / 2 ? x : w - x;
      if (l == w / 2)
        continue;
      const double wx = l == 0 ? 1.0 : std::max(0.0, 1.0 - kx * l * l / qCols);
      for (int g = 0; g < K; ++g) {
        // The zero frequency always passes (also for images of one row).
        const double wy = g == 0 ? 1.0 : std::max(0.0, 1.0 - ky * g * g / qRows);
        weights[size_t(x) * size_t(Kp) + size_t(g)] = static_cast<float>(wx * wy * scale);
      }
    }
  }
};

thread_local State gState;

// Vectors of VB bytes of floats (an attribute on a dependent type would be
// dropped, so each width is spelt out).
typedef float Float4 __attribute__((vector_size(4)));
typedef float Float16 __attribute__((vector_size(16)));
typedef float Float32 __attribute__((vector_size(32)));
template <int VB> struct VecType;
template <> struct VecType<4> { using V = Float4; };
template <> struct VecType<16> { using V = Float16; };
template <> struct VecType<32> { using V = Float32; };

template <int VB> struct Vec {
  using V = typename VecType<VB>::V;
  static_assert(sizeof(V) == VB);
  static constexpr int L = VB / 4;
  // Vectors go by reference: these are inlined into the functions built for
  // the wider registers, and a vector passed by value would change the ABI.
  static VELM_INLINE void load(V &v, const float *p) { std::memcpy(&v, p, sizeof v); }
  static VELM_INLINE void store(float *p, const V &v) { std::memcpy(p, &v, sizeof v); }
};

// The length-n transform of `lanes` sequences at once, rows of `lanes`
// values, by Stockham's self-sorting stages between x and y (four-point
// stages, a two-point one last where n is an odd power of two); the result
// is in natural order in the planes returned.
template <int VB>
VELM_INLINE Planes Transform(Planes x, Planes y, int n, int lanes, const Twiddles &t, bool inverse) {
  using W = Vec<VB>;
  using V = typename W::V;
  const size_t stride = size_t(lanes);
  const float sign = inverse ? -1.0f : 1.0f;
  size_t at = 0;
  int s = 1, m = n;
  for (; m >= 4; m /= 4, s *= 4) {
    const int quarter = m / 4;
    for (int p = 0; p < quarter; ++p, at += 3) {
      const float w1r = t.re[at], w1i = sign * t.im[at], w2r = t.re[at + 1], w2i = sign * t.im[at + 1];
      const float w3r = t.re[at + 2], w3i = sign * t.im[at + 2];
      for (int q = 0; q < s; ++q) {
        const size_t a = size_t(q + s * p) * stride, step = size_t(s) * size_t(quarter) * stride;
        const size_t o = size_t(q + 4 * s * p) * stride, ostep = size_t(s) * stride;
        for (int v = 0; v < lanes; v += W::L) {
          V ar, ai, br, bi, cr, ci, dr, di;
          W::load(ar, x.re + a + v);
          W::load(ai, x.im + a + v);
          W::load(br, x.re + a + step + v);
          W::load(bi, x.im + a + step + v);
          W::load(cr, x.re + a + 2 * step + v);
          W::load(ci, x.im + a + 2 * step + v);
          W::load(dr, x.re + a + 3 * step + v);
          W::load(di, x.im + a + 3 * step + v);
          const V pr = ar + cr, pi = ai + ci, mr = ar - cr, mi = ai - ci;
          const V qr = br + dr, qi = bi + di;
          // i (b - d), turned the other way for the inverse
          const V jr = (di - bi) * sign, ji = (br - dr) * sign;
          const V y0r = pr + qr, y0i = pi + qi;
          const V u1r = mr - jr, u1i = mi - ji, u2r = pr - qr, u2i = pi - qi, u3r = mr + jr, u3i = mi + ji;
          const V y1r = u1r * w1r - u1i * w1i, y1i = u1r * w1i + u1i * w1r;
          const V y2r = u2r * w2r - u2i * w2i, y2i = u2r * w2i + u2i * w2r;
          const V y3r = u3r * w3r - u3i * w3i, y3i = u3r * w3i + u3i * w3r;
          W::store(y.re + o + v, y0r);
          W::store(y.im + o + v, y0i);
          W::store(y.re + o + ostep + v, y1r);
          W::store(y.im + o + ostep + v, y1i);
          W::store(y.re + o + 2 * ostep + v, y2r);
          W::store(y.im + o + 2 * ostep + v, y2i);
          W::store(y.re + o + 3 * ostep + v, y3r);
          W::store(y.im + o + 3 * ostep + v, y3i);
        }
      }
    }
    std::swap(x, y);
  }
  if (m == 2) {
    const size_t half = size_t(s) * stride;
    for (size_t a = 0; a < half; a += size_t(W::L)) {
      V ar, ai, br, bi;
      W::load(ar, x.re + a);
      W::load(ai, x.im + a);
      W::load(br, x.re + half + a);
      W::load(bi, x.im + half + a);
      const V sr = ar + br, si = ai + bi, dr = ar - br, di = ai - bi;
      W::store(y.re + a, sr);
      W::store(y.im + a, si);
      W::store(y.re + half + a, dr);
      W::store(y.im + half + a, di);
    }
    std::swap(x, y);
  }
  return x;
}

// The two pairs of planes of a strip of `rows` rows in the work space.
VELM_INLINE void StripPlanes(State &st, int rows, Planes &first, Planes &second) {
  const size_t plane = size_t(rows) * kStrip + kSkew;
  float *base = st.scratch.data();
  first = {base, base + plane};
  second = {base + 2 * plane, base + 3 * plane};
}

template <class P> VELM_INLINE float Pixel(const P *image, size_t i) { return static_cast<float>(image[i]); }

// The column transforms of the lanes x0.. of the image into the rows of a.
template <int VB, class P> VELM_INLINE void ForwardColumns(State &st, const P *image, int x0, int lanes) {
  using W = Vec<VB>;
  using V = typename W::V;
  const size_t w = size_t(st.w), L = size_t(lanes);
  if (st.M == 0) {
    for (int j = 0; j < lanes; ++j) {
      st.aRe[size_t(x0 + j)] = Pixel(image, size_t(x0 + j));
      st.aIm[size_t(x0 + j)] = 0.0f;
    }
    return;
  }
  const int M = st.M;
  Planes z, y;
  StripPlanes(st, M, z, y);
  // Even rows as the real parts, odd rows as the imaginary parts.
  for (int m = 0; m < M; ++m) {
    const P *even = image + size_t(2 * m) * w + size_t(x0), *odd = even + w;
    for (int j = 0; j < lanes; ++j) {
      z.re[size_t(m) * L + size_t(j)] = Pixel(even, size_t(j));
      z.im[size_t(m) * L + size_t(j)] = Pixel(odd, size_t(j));
    }
  }
  const Planes Z = M > 1 ? Transform<VB>(z, y, M, lanes, st.columns, false) : z;
  // The spectrum of the real columns from that of the packed ones, twice
  // over: S[k] = E[k] + e^(-2 pi i k / h) O[k].
  for (int k = 0; k <= M; ++k) {
    const size_t kk = size_t(k % M) * L, kc = size_t((M - k) % M) * L;
    const float c = st.turnRe[size_t(k)], s = st.turnIm[size_t(k)];
    float *outRe = st.aRe.data() + size_t(k) * w + size_t(x0),
          *outIm = st.aIm.data() + size_t(k) * w + size_t(x0);
    for (int v = 0; v < lanes; v += W::L) {
      V zr, zi, cr, ci;
      W::load(zr, Z.re + kk + v);
      W::load(zi, Z.im + kk + v);
      W::load(cr, Z.re + kc + v);
      W::load(ci, Z.im + kc + v);
      ci = -ci;
      const V er = zr + cr, ei = zi + ci, dr = zr - cr, di = zi - ci;
      // O = -i (Z[k] - conj Z[M - k])
      const V orr = di, oi = -dr;
      const V sr = er + (orr * c - oi * s), si = ei + (oi * c + orr * s);
      W::store(outRe + v, sr);
      W::store(outIm + v, si);
    }
  }
}

// The inverse column transforms of the lanes x0.. of a, written to the image.
template <int VB, class P>
VELM_INLINE void InverseColumns(State &st, P *image, int x0, int lanes, int maxValue, int minValue,
                                bool isByte) {
  using W = Vec<VB>;
  using V = typename W::V;
  const size_t w = size_t(st.w), L = size_t(lanes);
  // Truncated toward zero, then clamped as WritePixel does; in single
  // precision where the limits are whole floats, so that it runs in vector
  // registers.
  constexpr int kWhole = 1 << 24;
  const bool exact = maxValue > -kWhole && maxValue < kWhole && minValue > -kWhole && minValue < kWhole;
  const float hi = static_cast<float>(maxValue), lo = static_cast<float>(minValue);
  auto put = [&](size_t at, const float *v, int n) {
    if (!exact) {
      for (int j = 0; j < n; ++j)
        WritePixel(image, at + size_t(j), isByte, std::trunc(v[j]), maxValue, minValue);
      return;
    }
    P *to = image + at;
    for (int j = 0; j < n; ++j) {
      float t = std::trunc(v[j]);
      t = t <= hi ? t : hi;
      t = t < lo ? lo : t;
      to[j] = static_cast<P>(static_cast<int>(t));
    }
  };
  if (st.M == 0) {
    put(size_t(x0), st.aRe.data() + x0, lanes);
    return;
  }
  const int M = st.M;
  Planes z, y;
  StripPlanes(st, M, z, y);
  // Z[k] = E[k] + i O[k] from S[k] and conj S[M - k], both twice over.
  for (int k = 0; k < M; ++k) {
    const size_t kk = size_t(k) * w + size_t(x0), kc = size_t(M - k) * w + size_t(x0);
    const float c = st.turnRe[size_t(k)], s = st.turnIm[size_t(k)];
    for (int v = 0; v < lanes; v += W::L) {
      V tr, ti, cr, ci;
      W::load(tr, st.aRe.data() + kk + v);
      W::load(ti, st.aIm.data() + kk + v);
      W::load(cr, st.aRe.data() + kc + v);
      W::load(ci, st.aIm.data() + kc + v);
      ci = -ci;
      const V er = tr + cr, ei = ti + ci, dr = tr - cr, di = ti - ci;
      // O = (S[k] - conj S[M - k]) e^(+2 pi i k / h)
      const V orr = dr * c + di * s, oi = di * c - dr * s;
      const V zr = er - oi, zi = ei + orr;
      W::store(z.re + size_t(k) * L + v, zr);
      W::store(z.im + size_t(k) * L + v, zi);
    }
  }
  const Planes out = M > 1 ? Transform<VB>(z, y, M, lanes, st.columns, true) : z;
  for (int m = 0; m < M; ++m) {
    const size_t even = size_t(2 * m) * w + size_t(x0);
    put(even, out.re + size_t(m) * L, lanes);
    put(even + w, out.im + size_t(m) * L, lanes);
  }
}

// to[c][r] = from[r][c] for a rows x cols block, four by four in vector
// registers where both are whole.
VELM_INLINE void Turn(const float *from, size_t fromStride, float *to, size_t toStride, size_t rows,
                      size_t cols) {
  constexpr size_t T = 16;
  for (size_t r0 = 0; r0 < rows; r0 += T)
    for (size_t c0 = 0; c0 < cols; c0 += T) {
      const size_t r1 = std::min(rows, r0 + T), c1 = std::min(cols, c0 + T);
      size_t r = r0;
      for (; r + 4 <= r1; r += 4) {
        size_t c = c0;
        for (; c + 4 <= c1; c += 4) {
          Float16 a, b, d, e;
          std::memcpy(&a, from + r * fromStride + c, sizeof a);
          std::memcpy(&b, from + (r + 1) * fromStride + c, sizeof b);
          std::memcpy(&d, from + (r + 2) * fromStride + c, sizeof d);
          std::memcpy(&e, from + (r + 3) * fromStride + c, sizeof e);
          const Float16 ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5),
                        ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
          const Float16 de0 = __builtin_shufflevector(d, e, 0, 4, 1, 5),
                        de1 = __builtin_shufflevector(d, e, 2, 6, 3, 7);
          const Float16 o0 = __builtin_shufflevector(ab0, de0, 0, 1, 4, 5);
          const Float16 o1 = __builtin_shufflevector(ab0, de0, 2, 3, 6, 7);
          const Float16 o2 = __builtin_shufflevector(ab1, de1, 0, 1, 4, 5);
          const Float16 o3 = __builtin_shufflevector(ab1, de1, 2, 3, 6, 7);
          std::memcpy(to + c * toStride + r, &o0, sizeof o0);
          std::memcpy(to + (c + 1) * toStride + r, &o1, sizeof o1);
          std::memcpy(to + (c + 2) * toStride + r, &o2, sizeof o2);
          std::memcpy(to + (c + 3) * toStride + r, &o3, sizeof o3);
        }
        for (; c < c1; ++c)
          for (size_t k = r; k < r + 4; ++k)
            to[c * toStride + k] = from[k * fromStride + c];
      }
      for (; r < r1; ++r)
        for (size_t c = c0; c < c1; ++c)
          to[c * toStride + r] = from[r * fromStride + c];
    }
}

// b[x][k] = a[k][x], the lanes past K zero.
VELM_INLINE void TurnToRows(State &st) {
  const size_t w = size_t(st.w), K = size_t(st.K), Kp = size_t(st.Kp);
  Turn(st.aRe.data(), w, st.bRe.data(), Kp, K, w);
  Turn(st.aIm.data(), w, st.bIm.data(), Kp, K, w);
  for (size_t x = 0; x < w; ++x)
    for (size_t k = K; k < Kp; ++k)
      st.bRe[x * Kp + k] = st.bIm[x * Kp + k] = 0.0f;
}

VELM_INLINE void TurnToColumns(State &st) {
  const size_t w = size_t(st.w), K = size_t(st.K), Kp = size_t(st.Kp);
  Turn(st.bRe.data(), Kp, st.aRe.data(), w, w, K);
  Turn(st.bIm.data(), Kp, st.aIm.data(), w, w, K);
}

// The row transforms of the lanes k0.. of b, weighted, and back.
template <int VB> VELM_INLINE void FilterRows(State &st, int k0, int lanes) {
  using W = Vec<VB>;
  using V = typename W::V;
  const int w = st.w;
  const size_t Kp = size_t(st.Kp), L = size_t(lanes);
  Planes x, y;
  StripPlanes(st, w, x, y);
  for (int r = 0; r < w; ++r) {
    std::memcpy(x.re + size_t(r) * L, st.bRe.data() + size_t(r) * Kp + size_t(k0), L * sizeof(float));
    std::memcpy(x.im + size_t(r) * L, st.bIm.data() + size_t(r) * Kp + size_t(k0), L * sizeof(float));
  }
  Planes f = Transform<VB>(x, y, w, lanes, st.rows, false);
  for (int r = 0; r < w; ++r) {
    const float *g = st.weights.data() + size_t(r) * Kp + size_t(k0);
    for (int v = 0; v < lanes; v += W::L) {
      V weight, re, im;
      W::load(weight, g + v);
      W::load(re, f.re + size_t(r) * L + v);
      W::load(im, f.im + size_t(r) * L + v);
      re *= weight;
      im *= weight;
      W::store(f.re + size_t(r) * L + v, re);
      W::store(f.im + size_t(r) * L + v, im);
    }
  }
  const Planes other = f.re == x.re ? y : x;
  const Planes back = Transform<VB>(f, other, w, lanes, st.rows, true);
  for (int r = 0; r < w; ++r) {
    std::memcpy(st.bRe.data() + size_t(r) * Kp + size_t(k0), back.re + size_t(r) * L, L * sizeof(float));
    std::memcpy(st.bIm.data() + size_t(r) * Kp + size_t(k0), back.im + size_t(r) * L, L * sizeof(float));
  }
}

template <int VB, class P>
VELM_INLINE void Smooth(State &st, P *image, int maxValue, int minValue, bool isByte) {
  constexpr int L = Vec<VB>::L;
  const int w = st.w;
  // Whole vectors of columns, then the rest one at a time.
  for (int x0 = 0; x0 + L <= w; x0 += kStrip)
    ForwardColumns<VB>(st, image, x0, std::min(kStrip, w - x0) / L * L);
  for (int x0 = w / L * L; x0 < w; ++x0)
    ForwardColumns<4>(st, image, x0, 1);
  TurnToRows(st);
  for (int k0 = 0; k0 < st.Kp; k0 += kStrip)
    FilterRows<VB>(st, k0, std::min(kStrip, st.Kp - k0));
  TurnToColumns(st);
  for (int x0 = 0; x0 + L <= w; x0 += kStrip)
    InverseColumns<VB>(st, image, x0, std::min(kStrip, w - x0) / L * L, maxValue, minValue, isByte);
  for (int x0 = w / L * L; x0 < w; ++x0)
    InverseColumns<4>(st, image, x0, 1, maxValue, minValue, isByte);
}

template <int VB> VELM_INLINE void Run(State &st, void *image, int maxValue, int minValue, bool isByte) {
  if (isByte)
    Smooth<VB>(st, static_cast<unsigned char *>(image), maxValue, minValue, true);
  else
    Smooth<VB>(st, static_cast<short *>(image), maxValue, minValue, false);
}

void RunPlain(State &st, void *image, int maxValue, int minValue, bool isByte) {
  Run<16>(st, image, maxValue, minValue, isByte);
}

// The same operations on 32-byte vectors where the processor has them.
__attribute__((target("avx"))) void RunWide(State &st, void *image, int maxValue, int minValue, bool isByte) {
  Run<32>(st, image, maxValue, minValue, isByte);
}

bool WideVectors() { return plat::UseAvx(); }

} // namespace

void FrequencySmooth(void *image, int width, int height, int percentX, int percentY, int maxValue,
                     int minValue, bool isByte, bool plainVectors) {
  State &st = gState;
  st.prepare(width, height);
  st.window(percentX, percentY);
  if (WideVectors() && !plainVectors)
    RunWide(st, image, maxValue, minValue, isByte);
  else
    RunPlain(st, image, maxValue, minValue, isByte);
}

} // namespace utilities::detail
