// Radix-2 Fourier transforms on 1-based interleaved arrays and the filters
// built on them.

#include "platform/rtl/CpuDispatch.h"
#include "utilities/math/FrequencySmooth.h"
#include "utilities/math/MathUtils.h"
#include "utilities/math/MathUtilsDetail.h"

#include "platform/rtl/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

using utilities::WorkVector;
using utilities::detail::IsPowerOf2;

namespace {

const double kTwoPi = 6.28318530717959;

void RequirePowerOf2(const char *routine, unsigned long long n) {
  if (!IsPowerOf2(n))
    MathUtils::nrerror(std::string(routine) + ": the number of points (" + std::to_string(n) +
                       ") is not a power of two");
}

// Appends w, rounded to T, as the (wr, wr) and (-wi, wi) pairs the paired
// butterflies read, then advances it by the recurrence w <- w + w (cr + i ci)
// with cr = wpr, ci = wpi.
template <class T>
void AppendAndAdvance(std::vector<T> &re, std::vector<T> &im, double &wr, double &wi, double wpr,
                      double wpi) {
  const T fr = static_cast<T>(wr), fi = static_cast<T>(wi);
  re.push_back(fr);
  re.push_back(fr);
  im.push_back(-fi);
  im.push_back(fi);
  const double w = wr;
  wr = w * wpr - wi * wpi + wr;
  wi = wi * wpr + w * wpi + wi;
}

// Twiddle factors of every butterfly stage of an nn-point transform, as the
// recurrence w <- w + w (cr + i ci) in double produces them, rounded to the
// array's precision and stored twice over, as (wr, wr) and (-wi, wi) pairs,
// ready for the paired butterflies below. The stage of span h points holds
// its h factors from point h - 1 on. Curves and images are transformed at a
// few sizes many times, so each thread keeps the tables of the sizes it used
// last, together with the scratch copy the stages run in.
template <class T> struct TwiddleTable {
  unsigned long nn = 0;
  int sign = 0;
  std::vector<T> wr, wi;     // 2 entries per point
  std::vector<uint32_t> rev; // bit-reversed order of the points
};

template <class T> struct TransformState {
  std::vector<TwiddleTable<T>> cache;
  std::vector<T> scratch;
};

template <class T> TransformState<T> &ThreadTransformState() {
  thread_local TransformState<T> state;
  return state;
}

template <class T> const TwiddleTable<T> &Twiddles(TransformState<T> &state, unsigned long nn, int sign) {
  std::vector<TwiddleTable<T>> &cache = state.cache;
  for (const TwiddleTable<T> &t : cache)
    if (t.nn == nn && t.sign == sign)
      return t;
  if (cache.size() >= 8)
    cache.erase(cache.begin());
  TwiddleTable<T> t;
  t.nn = nn;
  t.sign = sign;
  const unsigned long n = nn << 1;
  t.rev.resize(nn);
  for (unsigned long i = 0, j = 0; i < nn; ++i) {
    t.rev[i] = static_cast<uint32_t>(j);
    unsigned long bit = nn >> 1;
    while (bit >= 1 && (j & bit)) {
      j ^= bit;
      bit >>= 1;
    }
    j |= bit;
  }
  t.wr.reserve(n);
  t.wi.reserve(n);
  for (unsigned long mmax = 2; mmax < n; mmax <<= 1) {
    const double theta = sign * (kTwoPi / mmax);
    const double wtemp = std::sin(0.5 * theta);
    const double wpr = -2.0 * wtemp * wtemp, wpi = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    for (unsigned long m = 1; m < mmax; m += 2)
      AppendAndAdvance(t.wr, t.wi, wr, wi, wpr, wpi);
  }
  cache.push_back(std::move(t));
  return cache.back();
}

// Packed complex values: V holds P complex numbers of type T.
template <class T, int Bytes> struct Pack;
template <int Bytes> struct Pack<float, Bytes> {
  typedef float V __attribute__((vector_size(Bytes)));
  typedef int M __attribute__((vector_size(Bytes)));
};
template <int Bytes> struct Pack<double, Bytes> {
  typedef double V __attribute__((vector_size(Bytes)));
  typedef long long M __attribute__((vector_size(Bytes)));
};

template <class T, int Bytes> struct Lanes {
  using V = typename Pack<T, Bytes>::V;
  using M = typename Pack<T, Bytes>::M;
  static constexpr int kElems = Bytes / sizeof(T);
  static constexpr int P = kElems / 2;
  // (re, im) pairs turned into (im, re) pairs.
  __attribute__((always_inline)) static inline void swapPairs(V &out, const V &b) {
    if constexpr (kElems == 2)
      out = __builtin_shufflevector(b, b, 1, 0);
    else if constexpr (kElems == 4)
      out = __builtin_shufflevector(b, b, 1, 0, 3, 2);
    else
      out = __builtin_shufflevector(b, b, 1, 0, 3, 2, 5, 4, 7, 6);
  }
  __attribute__((always_inline)) static inline void load(V &v, const T *p) { std::memcpy(&v, p, sizeof(V)); }
  __attribute__((always_inline)) static inline void store(T *p, const V &v) { std::memcpy(p, &v, sizeof(V)); }
  // a, b <- a + w b, a - w b with w b = (wr br - wi bi, wr bi + wi br); the
  // factors of the P points are read at element e of the tables.
  __attribute__((always_inline)) static inline void butterfly(V &a, V &b, const T *wr, const T *wi,
                                                              unsigned long e) {
    V r, s;
    load(r, wr + e);
    load(s, wi + e);
    butterfly(a, b, r, s);
  }
  // The same with the factors (wr, wr) in r and (-wi, wi) in s.
  __attribute__((always_inline)) static inline void butterfly(V &a, V &b, const V &r, const V &s) {
    V c;
    swapPairs(c, b);
    const V t = r * b + s * c;
    b = a - t;
    a = a + t;
  }
};

// Reordering and the first three stages in one pass, for nn >= 8 P points.
// Point 8 q + j of the reordered sequence is input point rev3(j) nn / 8 +
// r, r being q reversed; so P consecutive r fill one vector for every j
// without gathering, the butterflies of the three stages run between these
// eight vectors, and a transpose hands every lane (one q) its 8 points.
template <class T, int Bytes>
__attribute__((always_inline)) inline void FirstThreeStages(const T *src, T *d, unsigned long nn,
                                                            const uint32_t *rev, const T *wr, const T *wi) {
  using W = Lanes<T, Bytes>;
  using V = typename W::V;
  using DV = typename Pack<double, Bytes>::V; // 8-byte lanes: a complex float, or half a complex double
  constexpr int P = W::P;
  const unsigned long eighth = nn / 8;
  // Factors of the second stage (points 1, 2) and the third (points 3..6),
  // each the same in every lane.
  V r[6], s[6];
#pragma GCC unroll 8
  for (int f = 0; f < 6; ++f)
#pragma GCC unroll 8
    for (int l = 0; l < P; ++l) {
      r[f][2 * l] = wr[2 + 2 * f];
      r[f][2 * l + 1] = wr[3 + 2 * f];
      s[f][2 * l] = wi[2 + 2 * f];
      s[f][2 * l + 1] = wi[3 + 2 * f];
    }
  for (unsigned long r0 = 0; r0 < eighth; r0 += P) {
    V x[8];
    static constexpr int rev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j)
      W::load(x[j], src + 2 * (rev3[j] * eighth + r0));
#pragma GCC unroll 8
    for (int j = 0; j < 8; j += 2) {
      const V a = x[j], b = x[j + 1];
      x[j] = a + b;
      x[j + 1] = a - b;
    }
    W::butterfly(x[0], x[2], r[0], s[0]);
    W::butterfly(x[1], x[3], r[1], s[1]);
    W::butterfly(x[4], x[6], r[0], s[0]);
    W::butterfly(x[5], x[7], r[1], s[1]);
#pragma GCC unroll 8
    for (int j = 0; j < 4; ++j)
      W::butterfly(x[j], x[j + 4], r[2 + j], s[2 + j]);
    T *out[P];
#pragma GCC unroll 8
    for (int l = 0; l < P; ++l)
      out[l] = d + 16 * static_cast<size_t>(rev[r0 + l] >> 3);
    if constexpr (P == 4) {
#pragma GCC unroll 8
      for (int h = 0; h < 8; h += 4) {
        const DV t0 = __builtin_shufflevector((DV)x[h], (DV)x[h + 1], 0, 4, 2, 6);
        const DV t1 = __builtin_shufflevector((DV)x[h], (DV)x[h + 1], 1, 5, 3, 7);
        const DV t2 = __builtin_shufflevector((DV)x[h + 2], (DV)x[h + 3], 0, 4, 2, 6);
        const DV t3 = __builtin_shufflevector((DV)x[h + 2], (DV)x[h + 3], 1, 5, 3, 7);
        const V o0 = (V)__builtin_shufflevector(t0, t2, 0, 1, 4, 5),
                o1 = (V)__builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        const V o2 = (V)__builtin_shufflevector(t0, t2, 2, 3, 6, 7),
                o3 = (V)__builtin_shufflevector(t1, t3, 2, 3, 6, 7);
        W::store(out[0] + 2 * h, o0);
        W::store(out[1] + 2 * h, o1);
        W::store(out[2] + 2 * h, o2);
        W::store(out[3] + 2 * h, o3);
      }
    } else {
#pragma GCC unroll 8
      for (int h = 0; h < 8; h += 2) {
        const V o0 = (V)__builtin_shufflevector((DV)x[h], (DV)x[h + 1], 0, 1, 4, 5);
        const V o1 = (V)__builtin_shufflevector((DV)x[h], (DV)x[h + 1], 2, 3, 6, 7);
        W::store(out[0] + 2 * h, o0);
        W::store(out[1] + 2 * h, o1);
      }
    }
  }
}

// In-place complex transform of nn points (a power of two, at least 2):
// bit-reversal, then radix-2 butterflies of doubling span. Every butterfly
// computes t = w b (wr br - wi bi, wr bi + wi br), b = a - t, a = a + t in
// the array's precision, so neither the pairing of points into vectors nor
// the running of two stages in one pass over the data changes a result.
// The stages run in a per-thread scratch copy that the reordering fills;
// Bytes is the vector width of the stages after the reordering pass.
template <class T, int Bytes>
__attribute__((always_inline)) inline void TransformBody(T *data, unsigned long nn, int sign) {
  using S = Lanes<T, 16>; // reordering pass
  using W = Lanes<T, Bytes>;
  using V = typename W::V;
  const unsigned long n = nn << 1;
  TransformState<T> &state = ThreadTransformState<T>();
  const TwiddleTable<T> &tw = Twiddles<T>(state, nn, sign);
  std::vector<T> &scratch = state.scratch;
  const size_t page = 4096 / sizeof(T);
  if (scratch.size() < n + page)
    scratch.resize(n + page);
  // The last pass reads the scratch copy while it writes the caller's
  // array; half a page between the two keeps the processor from taking the
  // writes for writes to the addresses it is about to read.
  const uintptr_t gap =
      (reinterpret_cast<uintptr_t>(scratch.data()) - reinterpret_cast<uintptr_t>(data + 1)) & 4095;
  T *d = scratch.data() + (((2048 - gap) & 4095) / sizeof(T));
  const T *src = data + 1;
  const uint32_t *rev = tw.rev.data();
  const T *wr = tw.wr.data(), *wi = tw.wi.data();
  // Reordering and the first stage (twiddle factor 1) in one pass; with at
  // least four points the second stage joins it, and with wide vectors and
  // enough points the third as well.
  if (nn < 4) {
    const T *a = src + 2 * static_cast<size_t>(rev[0]), *b = src + 2 * static_cast<size_t>(rev[1]);
    const T r[4] = {a[0] + b[0], a[1] + b[1], a[0] - b[0], a[1] - b[1]};
    std::memcpy(data + 1, r, sizeof(r));
    return;
  }
  unsigned long half = 4; // span of the first stage still to run
  if constexpr (Bytes == 32) {
    if (nn >= 8 * W::P) {
      FirstThreeStages<T, Bytes>(src, d, nn, rev, wr, wi);
      half = 8;
    }
  }
  using V2 = typename S::V;
  // Otherwise the first two stages, four points at a time.
  for (unsigned long k = 0; half == 4 && k < nn; k += 4) {
    const T *p0 = src + 2 * static_cast<size_t>(rev[k]), *p1 = src + 2 * static_cast<size_t>(rev[k + 1]);
    const T *p2 = src + 2 * static_cast<size_t>(rev[k + 2]), *p3 = src + 2 * static_cast<size_t>(rev[k + 3]);
    if constexpr (S::P == 2) {
      const V2 sgn = {1, 1, -1, -1};
      V2 a = V2{p0[0], p0[1], p0[0], p0[1]} + V2{p1[0], p1[1], p1[0], p1[1]} * sgn;
      V2 b = V2{p2[0], p2[1], p2[0], p2[1]} + V2{p3[0], p3[1], p3[0], p3[1]} * sgn;
      S::butterfly(a, b, wr, wi, 2); // the second stage's factors start at point 1
      S::store(d + 2 * k, a);
      S::store(d + 2 * k + 4, b);
    } else {
      V2 v0, v1, v2, v3;
      S::load(v0, p0);
      S::load(v1, p1);
      S::load(v2, p2);
      S::load(v3, p3);
      V2 a0 = v0 + v1, a1 = v0 - v1, b0 = v2 + v3, b1 = v2 - v3;
      S::butterfly(a0, b0, wr, wi, 2);
      S::butterfly(a1, b1, wr, wi, 4);
      S::store(d + 2 * k, a0);
      S::store(d + 2 * k + 2, a1);
      S::store(d + 2 * k + 4, b0);
      S::store(d + 2 * k + 6, b1);
    }
  }
  if (half >= nn) {
    std::memcpy(data + 1, d, n * sizeof(T));
    return;
  }
  // The remaining stages, two per pass over the data where they pair up;
  // the odd one out runs first on its own. The last pass writes straight
  // back into the caller's array.
  unsigned long stages = 0;
  for (unsigned long h = half; h < nn; h <<= 1)
    ++stages;
  if (stages % 2) {
    T *out = (half * 2 == nn) ? data + 1 : d;
    const unsigned long e0 = 2 * (half - 1), span = 2 * half;
    for (unsigned long b0 = 0; b0 < n; b0 += 2 * span)
      for (unsigned long m = 0; m < span; m += W::kElems) {
        V a, b;
        W::load(a, d + b0 + m);
        W::load(b, d + b0 + span + m);
        W::butterfly(a, b, wr, wi, e0 + m);
        W::store(out + b0 + m, a);
        W::store(out + b0 + span + m, b);
      }
    half <<= 1;
  }
  for (; half < nn; half <<= 2) {
    T *out = (half * 4 == nn) ? data + 1 : d;
    // Blocks of 4 half points: the first stage pairs quarters 0-1 and 2-3
    // with factors e1, the second quarters 0-2 and 1-3 with factors e2.
    const unsigned long span = 2 * half, e1 = 2 * (half - 1), e2 = 2 * (2 * half - 1);
    for (unsigned long b0 = 0; b0 < n; b0 += 4 * span) {
      const T *in = d + b0;
      T *dest = out + b0;
      for (unsigned long m = 0; m < span; m += W::kElems) {
        V x0, x1, x2, x3;
        W::load(x0, in + m);
        W::load(x1, in + span + m);
        W::load(x2, in + 2 * span + m);
        W::load(x3, in + 3 * span + m);
        W::butterfly(x0, x1, wr, wi, e1 + m);
        W::butterfly(x2, x3, wr, wi, e1 + m);
        W::butterfly(x0, x2, wr, wi, e2 + m);
        W::butterfly(x1, x3, wr, wi, e2 + span + m);
        W::store(dest + m, x0);
        W::store(dest + span + m, x1);
        W::store(dest + 2 * span + m, x2);
        W::store(dest + 3 * span + m, x3);
      }
    }
  }
}

template <class T> void TransformPlain(T *data, unsigned long nn, int sign) {
  TransformBody<T, 16>(data, nn, sign);
}

// The same operations on 32-byte vectors where the processor has them.
template <class T> __attribute__((target("avx"))) void TransformWide(T *data, unsigned long nn, int sign) {
  TransformBody<T, 32>(data, nn, sign);
}

// Whether the processor has 32-byte vectors (the same arithmetic, twice as
// wide).
bool WideVectors() { return plat::UseAvx(); }

template <class T> void Transform(T *data, unsigned long nn, int sign) {
  if (WideVectors())
    TransformWide(data, nn, sign);
  else
    TransformPlain(data, nn, sign);
}

template <class T> void FFT1DT(T *data, unsigned long N, int sign) {
  if (N <= 1)
    return;
  RequirePowerOf2("FFT1D", N);
  Transform(data, N, sign);
}

// Multi-dimensional complex transform, the last dimension varying fastest.
template <class D> void MultiTransform(const char *routine, float *data, const D *dims, int ndim, int sign) {
  if (ndim < 1)
    return;
  unsigned long long ntot = 1;
  for (int idim = 1; idim <= ndim; ++idim)
    ntot *= dims[idim];
  if (ntot <= 1)
    return;
  for (int idim = 1; idim <= ndim; ++idim)
    RequirePowerOf2(routine, dims[idim]);
  unsigned long long nprev = 1;
  for (int idim = ndim; idim >= 1; --idim) {
    const unsigned long long nd = dims[idim];
    const unsigned long long nrem = ntot / (nd * nprev);
    const unsigned long long ip1 = nprev << 1, ip2 = ip1 * nd, ip3 = ip2 * nrem;
    unsigned long long i2rev = 1;
    for (unsigned long long i2 = 1; i2 <= ip2; i2 += ip1) {
      if (i2 < i2rev) {
        for (unsigned long long i1 = i2; i1 <= i2 + ip1 - 2; i1 += 2)
          for (unsigned long long i3 = i1; i3 <= ip3; i3 += ip2) {
            const unsigned long long i3rev = i2rev + i3 - i2;
            std::swap(data[i3], data[i3rev]);
            std::swap(data[i3 + 1], data[i3rev + 1]);
          }
      }
      unsigned long long ibit = ip2 >> 1;
      while (ibit >= ip1 && i2rev > ibit) {
        i2rev -= ibit;
        ibit >>= 1;
      }
      i2rev += ibit;
    }
    unsigned long long ifp1 = ip1;
    while (ifp1 < ip2) {
      const unsigned long long ifp2 = ifp1 << 1;
      const double theta = sign * kTwoPi / static_cast<double>(ifp2 / ip1);
      const double wtemp = std::sin(0.5 * theta);
      const double wpr = -2.0 * wtemp * wtemp, wpi = std::sin(theta);
      double wr = 1.0, wi = 0.0;
      for (unsigned long long i3 = 1; i3 <= ifp1; i3 += ip1) {
        const float fr = static_cast<float>(wr), fi = static_cast<float>(wi);
        for (unsigned long long i1 = i3; i1 <= i3 + ip1 - 2; i1 += 2)
          for (unsigned long long i2 = i1; i2 <= ip3; i2 += ifp2) {
            const unsigned long long k1 = i2, k2 = k1 + ifp1;
            const float tr = fr * data[k2] - fi * data[k2 + 1];
            const float ti = fr * data[k2 + 1] + fi * data[k2];
            data[k2] = data[k1] - tr;
            data[k2 + 1] = data[k1 + 1] - ti;
            data[k1] += tr;
            data[k1 + 1] += ti;
          }
        const double w = wr;
        wr = w * wpr - wi * wpi + wr;
        wi = wi * wpr + w * wpi + wi;
      }
      ifp1 = ifp2;
    }
    nprev *= nd;
  }
}

template <class T> void TwoFFT(T *x1, T *x2, T *s1, T *s2, unsigned long n) {
  if (n == 0)
    return;
  if (n > 1)
    RequirePowerOf2("twofft", n);
  for (unsigned long j = 1; j <= n; ++j) {
    s1[2 * j - 1] = x1[j];
    s1[2 * j] = x2[j];
  }
  FFT1DT(s1, n, 1);
  const unsigned long nn2 = 2 * n + 2, nn3 = 2 * n + 3;
  s2[1] = s1[2];
  s1[2] = s2[2] = 0;
  for (unsigned long j = 3; j <= n + 1; j += 2) {
    const T rs = T(0.5) * (s1[j] + s1[nn2 - j]);
    const T rd = T(0.5) * (s1[j] - s1[nn2 - j]);
    const T js = T(0.5) * (s1[j + 1] + s1[nn3 - j]);
    const T jd = T(0.5) * (s1[j + 1] - s1[nn3 - j]);
    s1[j] = rs;
    s1[j + 1] = jd;
    s1[nn2 - j] = rs;
    s1[nn3 - j] = -jd;
    s2[j] = js;
    s2[j + 1] = -rd;
    s2[nn2 - j] = js;
    s2[nn3 - j] = rd;
  }
}

// Factors w of the separation step of an n-sample real transform, i = 2..n/4,
// from the same double recurrence, stored as (wr, wr) and (-wi, wi) pairs;
// each thread keeps those of the sizes it used last.
struct SeparationTable {
  unsigned long n = 0;
  int sign = 0;
  std::vector<double> wr, wi;
};

const SeparationTable &SeparationFactors(unsigned long n, int sign, double theta) {
  thread_local std::vector<SeparationTable> cache;
  for (const SeparationTable &t : cache)
    if (t.n == n && t.sign == sign)
      return t;
  if (cache.size() >= 8)
    cache.erase(cache.begin());
  SeparationTable t;
  t.n = n;
  t.sign = sign;
  const double wtemp = std::sin(0.5 * theta);
  const double wpr = -2.0 * wtemp * wtemp, wpi = std::sin(theta);
  double wr = 1.0 + wpr, wi = wpi;
  for (unsigned long i = 2; i <= (n >> 2); ++i)
    AppendAndAdvance(t.wr, t.wi, wr, wi, wpr, wpi);
  cache.push_back(std::move(t));
  return cache.back();
}

// One separation step i of realft.
template <class T>
inline void SeparateOne(T *data, unsigned long n, unsigned long i, double c1, double c2, double wr,
                        double wi) {
  const unsigned long i1 = i + i - 1, i2 = i1 + 1, i3 = n + 3 - i2, i4 = i3 + 1;
  const double h1r = c1 * (data[i1] + data[i3]);
  const double h1i = c1 * (data[i2] - data[i4]);
  const double h2r = -c2 * (data[i2] + data[i4]);
  const double h2i = c2 * (data[i1] - data[i3]);
  data[i1] = static_cast<T>(h1r + wr * h2r - wi * h2i);
  data[i2] = static_cast<T>(h1i + wr * h2i + wi * h2r);
  data[i3] = static_cast<T>(h1r - wr * h2r + wi * h2i);
  data[i4] = static_cast<T>(-h1i + wr * h2i + wi * h2r);
}

// Steps i and i + 1 of the float separation at once, for `pairs` pairs from
// i = 2 on: the same operations in the same order as SeparateOne, with the
// sums of the float values formed in float and the rest in double.
__attribute__((target("avx"))) void SeparatePairsWide(float *data, unsigned long n, double c1, double c2,
                                                      const double *wr, const double *wi,
                                                      unsigned long pairs) {
  typedef float F4 __attribute__((vector_size(16)));
  typedef double D4 __attribute__((vector_size(32)));
  const D4 c1v = {c1, c1, c1, c1}, c2v = {c2, -c2, c2, -c2};
  const D4 flipOdd = {1, -1, 1, -1}, flipEven = {-1, 1, -1, 1};
  for (unsigned long p = 0; p < pairs; ++p) {
    const unsigned long i = 2 + 2 * p;
    float *front = data + 2 * i - 1;    // steps i, i + 1: (re, im) pairs upwards
    float *back = data + n + 1 - 2 * i; // their mirrors, the pair of step i + 1 first
    F4 f, b;
    std::memcpy(&f, front, sizeof(F4));
    std::memcpy(&b, back, sizeof(F4));
    b = __builtin_shufflevector(b, b, 2, 3, 0, 1);
    const F4 s = f + b, d = f - b;
    // (re + re', im - im') and (re - re', im + im') of each step.
    const D4 e1 = __builtin_convertvector(__builtin_shufflevector(s, d, 0, 5, 2, 7), D4);
    const D4 e2 = __builtin_convertvector(__builtin_shufflevector(d, s, 0, 5, 2, 7), D4);
    const D4 h1 = c1v * e1; // (h1r, h1i)
    const D4 h2 = e2 * c2v; // (h2i, h2r)
    const D4 h2s = __builtin_shufflevector(h2, h2, 1, 0, 3, 2);
    D4 r, w;
    std::memcpy(&r, wr + 4 * p, sizeof(D4)); // (wr, wr)
    std::memcpy(&w, wi + 4 * p, sizeof(D4)); // (-wi, wi)
    const D4 lo = (h1 + r * h2s) + w * h2;
    const D4 hi = (h1 * flipOdd + (r * flipEven) * h2s) + (w * flipEven) * h2;
    const F4 flo = __builtin_convertvector(lo, F4);
    const F4 nhi = __builtin_convertvector(hi, F4);
    const F4 fhi = __builtin_shufflevector(nhi, nhi, 2, 3, 0, 1);
    std::memcpy(front, &flo, sizeof(F4));
    std::memcpy(back, &fhi, sizeof(F4));
  }
}

template <class T> void RealFT(T *data, unsigned long n, int sign) {
  // One sample is its own transform.
  if (n <= 1)
    return;
  RequirePowerOf2("realft", n);
  double theta = 3.141592653589793 / static_cast<double>(n >> 1);
  const double c1 = 0.5;
  double c2;
  if (sign == 1) {
    c2 = -0.5;
    FFT1DT(data, n >> 1, 1);
  } else {
    c2 = 0.5;
    theta = -theta;
  }
  const SeparationTable &tab = SeparationFactors(n, sign, theta);
  const unsigned long steps = (n >> 2) >= 2 ? (n >> 2) - 1 : 0;
  unsigned long done = 0;
  if constexpr (std::is_same_v<T, float>) {
    if (WideVectors()) {
      SeparatePairsWide(data, n, c1, c2, tab.wr.data(), tab.wi.data(), steps / 2);
      done = steps / 2 * 2;
    }
  }
  for (unsigned long k = done; k < steps; ++k)
    SeparateOne(data, n, k + 2, c1, c2, tab.wr[2 * k], tab.wi[2 * k + 1]);
  const T v = data[1];
  if (sign == 1) {
    data[1] = v + data[2];
    data[2] = v - data[2];
  } else {
    data[1] = static_cast<T>(c1 * (v + data[2]));
    data[2] = static_cast<T>(c1 * (v - data[2]));
    FFT1DT(data, n >> 1, -1);
  }
}

// Real transform of a d1 x d2 x d3 block (one contiguous tensor) with its
// Nyquist plane in nyq[1..d1][1..2 d2].
void RealFT3(const char *routine, const char *contiguityText, float ***data, float **nyq, unsigned long d1,
             unsigned long d2, unsigned long d3, int sign) {
  if (d1 == 0 || d2 == 0 || d3 == 0)
    return;
  if (&data[d1][d2][d3] - &data[1][1][1] + 1 != static_cast<ptrdiff_t>(d1 * d2 * d3))
    MathUtils::nrerror(contiguityText);
  if (d1 > 1)
    RequirePowerOf2(routine, d1);
  RequirePowerOf2(routine, d2);
  if (d3 < 2)
    MathUtils::nrerror(std::string(routine) + ": the last dimension must have at least 2 points");
  RequirePowerOf2(routine, d3);
  const double c1 = 0.5, c2 = -0.5 * sign;
  const double theta = sign * (kTwoPi / static_cast<double>(d3));
  const double wtemp = std::sin(0.5 * theta);
  const double wpr = -2.0 * wtemp * wtemp, wpi = std::sin(theta);
  unsigned long dims[4] = {0, d1, d2, d3 >> 1};
  float *flat = &data[1][1][1] - 1;
  if (sign == 1) {
    MultiTransform(routine, flat, dims, 3, sign);
    for (unsigned long i1 = 1; i1 <= d1; ++i1)
      for (unsigned long i2 = 1, j = 0; i2 <= d2; ++i2) {
        nyq[i1][++j] = data[i1][i2][1];
        nyq[i1][++j] = data[i1][i2][2];
      }
  }
  for (unsigned long i1 = 1; i1 <= d1; ++i1) {
    const unsigned long j1 = (i1 != 1) ? d1 - i1 + 2 : 1;
    double wr = 1.0, wi = 0.0;
    for (unsigned long i3 = 1, ii3 = 1; i3 <= (d3 >> 2) + 1; ++i3, ii3 += 2) {
      for (unsigned long i2 = 1; i2 <= d2; ++i2) {
        if (i3 == 1) {
          const unsigned long j2 = (i2 != 1) ? ((d2 - i2) << 1) + 3 : 1;
          const double a = data[i1][i2][1], b = data[i1][i2][2], p = nyq[j1][j2], q = nyq[j1][j2 + 1];
          const double sr = c1 * (a + p), si = c1 * (b - q), di = c2 * (a - p), dr = -c2 * (b + q);
          data[i1][i2][1] = static_cast<float>(sr + dr);
          data[i1][i2][2] = static_cast<float>(si + di);
          nyq[j1][j2] = static_cast<float>(sr - dr);
          nyq[j1][j2 + 1] = static_cast<float>(di - si);
        } else {
          const unsigned long j2 = (i2 != 1) ? d2 - i2 + 2 : 1;
          const unsigned long j3 = d3 + 3 - (i3 << 1);
          const double a = data[i1][i2][ii3], b = data[i1][i2][ii3 + 1], p = data[j1][j2][j3],
                       q = data[j1][j2][j3 + 1];
          const double sr = c1 * (a + p), si = c1 * (b - q), di = c2 * (a - p), dr = -c2 * (b + q);
          data[i1][i2][ii3] = static_cast<float>(sr + wr * dr - wi * di);
          data[i1][i2][ii3 + 1] = static_cast<float>(si + wr * di + wi * dr);
          data[j1][j2][j3] = static_cast<float>(sr - wr * dr + wi * di);
          data[j1][j2][j3 + 1] = static_cast<float>(-si + wr * di + wi * dr);
        }
      }
      const double w = wr;
      wr = w * wpr - wi * wpi + wr;
      wi = wi * wpr + w * wpi + wi;
    }
  }
  if (sign == -1)
    MultiTransform(routine, flat, dims, 3, sign);
}

// Gaussian weights of Filter1D for one (size, width) pair. Curve filters run
// once per pixel with the same settings, so each thread keeps the weights of
// its last call.
const std::vector<float> &GaussWeights(int N, float b) {
  thread_local std::vector<float> weights;
  thread_local int lastN = -1;
  thread_local float lastB = 0.0f;
  if (N != lastN || b != lastB) {
    weights.assign(static_cast<size_t>(N) + 1, 0.0f);
    const double bb = static_cast<double>(b) * static_cast<double>(b);
    for (int k = 1; k <= N; ++k) {
      const int f = (k <= N / 2 + 1) ? k - 1 : N - k + 1;
      weights[k] = static_cast<float>(std::exp(-static_cast<double>(f) * f / bb));
    }
    lastN = N;
    lastB = b;
  }
  return weights;
}

// The spectrum FFTSmooth is working on, reached by Filter on the same thread.
struct SmoothState {
  float ***data = nullptr;
  float **nyq = nullptr;
};
thread_local SmoothState gSmooth;

} // namespace

void MathUtils::FFT1D(float *data, unsigned long N, int sign) { FFT1DT(data, N, sign); }
void MathUtils::FFT1D(double *data, unsigned long N, int sign) { FFT1DT(data, N, sign); }

void MathUtils::complex_FFT(float *data, unsigned int *dims, int ndim, int sign) {
  MultiTransform("complex_FFT", data, dims, ndim, sign);
}
void MathUtils::fourn(float *data, unsigned long *dims, int ndim, int sign) {
  MultiTransform("fourn", data, dims, ndim, sign);
}

void MathUtils::twofft(float *x1, float *x2, float *s1, float *s2, unsigned long n) {
  TwoFFT(x1, x2, s1, s2, n);
}
void MathUtils::twofft(double *x1, double *x2, double *s1, double *s2, unsigned long n) {
  TwoFFT(x1, x2, s1, s2, n);
}

void MathUtils::realft(float *data, unsigned long n, int sign) { RealFT(data, n, sign); }
void MathUtils::realft(double *data, unsigned long n, int sign) { RealFT(data, n, sign); }

void MathUtils::FFT2D(float ***data, float **nyq, unsigned d1, unsigned d2, unsigned d3, int sign) {
  RealFT3("FFT2D", "FFT2D:problems with dimensions or contiguity of data array\n", data, nyq, d1, d2, d3,
          sign);
}
void MathUtils::rlft3(float ***data, float **nyq, unsigned long d1, unsigned long d2, unsigned long d3,
                      int sign) {
  RealFT3("rlft3", "rlft3: problem with dimensions or contiguity of data array\n", data, nyq, d1, d2, d3,
          sign);
}

void MathUtils::convlv(float *data, unsigned long n, float *response, unsigned long m, int sign,
                       float *result) {
  if (n == 0)
    return;
  for (unsigned long i = 1; i <= (m - 1) / 2; ++i)
    response[n + 1 - i] = response[m + 1 - i];
  for (unsigned long i = (m + 3) / 2; i <= n - (m - 1) / 2; ++i)
    response[i] = 0.0f;
  WorkVector<float> spectrum(1, static_cast<int32_t>(2 * n));
  float *fft = spectrum.get();
  twofft(data, response, fft, result, n);
  const float half = static_cast<float>(n >> 1);
  for (unsigned long i = 2; i <= n + 2; i += 2) {
    if (sign == 1) {
      const float re = result[i - 1];
      result[i - 1] = (fft[i - 1] * re - fft[i] * result[i]) / half;
      result[i] = (fft[i] * re + fft[i - 1] * result[i]) / half;
    } else if (sign == -1) {
      const float m2 = result[i - 1] * result[i - 1] + result[i] * result[i];
      if (m2 == 0.0f)
        plat::Abort();
      const float re = result[i - 1];
      result[i - 1] = (fft[i - 1] * re + fft[i] * result[i]) / m2 / half;
      result[i] = (fft[i] * re - fft[i - 1] * result[i]) / m2 / half;
    }
  }
  result[2] = result[n + 1];
  realft(result, n, -1);
}

void MathUtils::Filter1D(float *data, int N, float cut) {
  if (N <= 0)
    return;
  FFT1D(data, static_cast<unsigned long>(N), 1);
  if (cut == 0.0f)
    cut = 2.0f / static_cast<float>(N);
  float b = static_cast<float>(N) * cut;
  if (b == 0.0f)
    b = 1.0f;
  const std::vector<float> &w = GaussWeights(N, b);
  for (int k = 1; k <= N; ++k) {
    data[2 * k - 1] *= w[k];
    data[2 * k] *= w[k];
  }
  FFT1D(data, static_cast<unsigned long>(N), -1);
}

void MathUtils::LowPassFilter1D(float *y, int n, int percent) {
  if (n <= 0)
    return;
  const int L = 2 * GetSmallestInPowerOf2(n);
  WorkVector<float> work(1, 2 * L);
  float *c = work.get();
  std::memset(c + 1, 0, sizeof(float) * 2 * static_cast<size_t>(L));
  float m = 1000.0f;
  for (int i = 1; i <= n; ++i)
    m = std::min(m, y[i]);
  // Negative curves are lifted above 0 while filtered, because the result is
  // taken as a modulus; the end pads are lifted too, so the padded sequence
  // stays continuous.
  const double lift = m < 0.0f ? std::fabs(static_cast<double>(m)) : 0.0;
  auto lifted = [lift](float v) { return lift != 0.0 ? static_cast<float>(v + lift) : v; };
  const int pad = (L - n) / 2;
  const int s = std::max(1, pad);
  const float first = lifted(y[1]), last = lifted(y[n]);
  for (int k = 1; k < s; ++k)
    c[2 * k - 1] = first;
  for (int k = s; k < s + n; ++k)
    c[2 * k - 1] = lifted(y[k - s + 1]);
  for (int k = s + n; k <= L; ++k)
    c[2 * k - 1] = last;
  const float cut = static_cast<float>((1.0 - 0.01 * percent) * n) / static_cast<float>(L);
  Filter1D(c, L, cut);
  const float fl = static_cast<float>(lift);
  for (int k = s; k < s + n; ++k) {
    const double re = c[2 * k - 1], im = c[2 * k];
    float v = static_cast<float>(std::sqrt(re * re + im * im)) / static_cast<float>(L);
    if (lift != 0.0)
      v -= fl;
    y[k - s + 1] = v;
  }
}

void MathUtils::Filter(int percentY, int percentX, int rows, int cols) {
  float ***data = gSmooth.data;
  float **nyq = gSmooth.nyq;
  if (!data || !nyq)
    return;
  const double px = std::max(percentX, 1) / 100.0, py = std::max(percentY, 1) / 100.0;
  const double kx = 0.5 / (px * px), ky = 0.5 / (py * py);
  const double qRows = static_cast<double>(rows * rows / 4), qCols = static_cast<double>(cols * cols / 4);
  for (int r = 1; r <= rows; ++r) {
    const int g = (r <= rows / 2 + 1) ? r - 1 : rows - r + 1;
    // The zero frequency always passes (also for images of one row).
    const double wy = g == 0 ? 1.0 : std::max(0.0, 1.0 - ky * g * g / qRows);
    float *row = data[1][r];
    for (int l = 0; l < cols / 2; ++l) {
      const double wx = l == 0 ? 1.0 : std::max(0.0, 1.0 - kx * l * l / qCols);
      const float w = static_cast<float>(wx * wy);
      row[2 * l + 1] *= w;
      row[2 * l + 2] *= w;
    }
  }
  for (int j = 1; j <= 2 * rows; ++j)
    nyq[1][j] = 0.0f;
}

void MathUtils::FFTSmooth(void *image, int width, int height, int percentX, int percentY, int maxValue,
                          int minValue, bool isByte) {
  if (width <= 0 || height <= 0)
    return;
  // The sizes the real transform of the image takes.
  RequirePowerOf2("FFT2D", static_cast<unsigned long long>(height));
  if (width < 2)
    MathUtils::nrerror("FFT2D: the last dimension must have at least 2 points");
  RequirePowerOf2("FFT2D", static_cast<unsigned long long>(width));
  utilities::detail::FrequencySmooth(image, width, height, percentX, percentY, maxValue, minValue, isByte);
}
