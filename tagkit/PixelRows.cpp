// Rows of stored values rescaled many at a time, every sample equal to
// Rescaled's.
//
// Integer rows: with slope = S / 2^k and intercept = B / 2^k, k <= 9, the
// product and the sum in double are exact, and so is their narrowing to
// single precision wherever the clamp does not decide the result (a value
// of magnitude below 2^15 with at most 9 fraction bits has at most 24
// significant bits). Rounding half up is then floor((S v + B + 2^(k-1)) / 2^k),
// and since the clamp bounds are integers, clamping after the rounding gives
// what clamping before it gives.
//
// Vector rows: the products and sums are the scalar code's, in double, and
// so is the narrowing; the half-up rounding is the nearest integer, one up
// where the value lies exactly half way (the nearest rounds those to even).
// In the clamped range that difference is exact.

#include "tagkit/PixelRows.h"

#include "platform/rtl/CpuDispatch.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <immintrin.h>

namespace tagkit::detail {

namespace {

// A plain loop that the compiler turns into vector code, for each processor
// generation (the two kernels below, each dispatched in both forms).
template <bool Signed>
inline __attribute__((always_inline)) void IntegerRowBody(const unsigned short *in, short *out, int n,
                                                          int slope, int intercept, int shift, short &lo,
                                                          short &hi) {
  const int offset = intercept + (shift > 0 ? 1 << (shift - 1) : 0);
  short low = lo, high = hi;
  for (int c = 0; c < n; ++c) {
    const int v = Signed ? int(static_cast<short>(in[c])) : int(in[c]);
    int t = (v * slope + offset) >> shift;
    t = t < -32768 ? -32768 : t;
    t = t > 32767 ? 32767 : t;
    const short s = static_cast<short>(t);
    out[c] = s;
    low = s < low ? s : low;
    high = s > high ? s : high;
  }
  lo = low;
  hi = high;
}

VELM_KERNEL void IntegerRowSigned(const unsigned short *in, short *out, int n, int slope, int intercept,
                                  int shift, short &lo, short &hi) {
  IntegerRowBody<true>(in, out, n, slope, intercept, shift, lo, hi);
}

VELM_KERNEL void IntegerRowUnsigned(const unsigned short *in, short *out, int n, int slope, int intercept,
                                    int shift, short &lo, short &hi) {
  IntegerRowBody<false>(in, out, n, slope, intercept, shift, lo, hi);
}

template <bool Signed>
__attribute__((target("avx2"))) void WideRow(const unsigned short *in, short *out, int n, double slope,
                                             double intercept, short &lo, short &hi) {
  const __m256d s = _mm256_set1_pd(slope), b = _mm256_set1_pd(intercept);
  const __m256 low = _mm256_set1_ps(-32768.0f), high = _mm256_set1_ps(32767.0f), half = _mm256_set1_ps(0.5f);
  __m128i rowLow = _mm_set1_epi16(lo), rowHigh = _mm_set1_epi16(hi);
  int c = 0;
  for (; c + 8 <= n; c += 8) {
    const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + c));
    const __m256i wide = Signed ? _mm256_cvtepi16_epi32(stored) : _mm256_cvtepu16_epi32(stored);
    const __m256d v0 = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(wide)), s), b);
    const __m256d v1 =
        _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(wide, 1)), s), b);
    // with no value that is not a number, the clamp is a plain max and min
    __m256 f = _mm256_set_m128(_mm256_cvtpd_ps(v1), _mm256_cvtpd_ps(v0));
    f = _mm256_min_ps(high, _mm256_max_ps(low, f));
    const __m256 nearest = _mm256_round_ps(f, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256 halfway = _mm256_cmp_ps(_mm256_sub_ps(f, nearest), half, _CMP_EQ_OQ);
    // the mask is -1 where the value lay half way: subtracting it adds one
    const __m256i rounded = _mm256_sub_epi32(_mm256_cvttps_epi32(nearest), _mm256_castps_si256(halfway));
    const __m128i packed =
        _mm_packs_epi32(_mm256_castsi256_si128(rounded), _mm256_extracti128_si256(rounded, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + c), packed);
    rowLow = _mm_min_epi16(rowLow, packed);
    rowHigh = _mm_max_epi16(rowHigh, packed);
  }
  alignas(16) short lows[8], highs[8];
  _mm_store_si128(reinterpret_cast<__m128i *>(lows), rowLow);
  _mm_store_si128(reinterpret_cast<__m128i *>(highs), rowHigh);
  for (int k = 0; k < 8; ++k) {
    lo = lows[k] < lo ? lows[k] : lo;
    hi = highs[k] > hi ? highs[k] : hi;
  }
  for (; c < n; ++c) {
    const double stored = Signed ? double(static_cast<short>(in[c])) : double(in[c]);
    const short v = Rescaled(stored * slope + intercept);
    out[c] = v;
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
}

// x as an integer times 2^-shift, when it is one.
bool Scaled(double x, int shift, int64_t &scaled) {
  const double y = std::ldexp(x, shift);
  if (!(std::fabs(y) < 0x1p40) || y != std::trunc(y))
    return false;
  scaled = int64_t(y);
  return true;
}

} // namespace

RowRescale::RowRescale(double slope, double intercept, bool signedValues)
    : fSlope(slope), fIntercept(intercept), fSigned(signedValues) {
  if (!std::isfinite(slope) || !std::isfinite(intercept))
    return; // a sample may be no number: only Rescaled knows what it gives
  for (int shift = 0; shift <= 9; ++shift) {
    int64_t s = 0, b = 0;
    if (!Scaled(slope, shift, s) || !Scaled(intercept, shift, b))
      continue;
    // every v x S + B + 2^(k-1) of a stored value within 32 bits
    if (std::llabs(s) * 65536 + std::llabs(b) + (int64_t(1) << shift) < (int64_t(1) << 31)) {
      fKind = Kind::Integer;
      fScaledSlope = int(s);
      fScaledIntercept = int(b);
      fShift = shift;
    }
    break;
  }
  if (fKind == Kind::None && plat::UseAvx2())
    fKind = Kind::Wide;
}

void RowRescale::operator()(const unsigned short *in, short *out, int n, short &lo, short &hi) const {
  if (fKind == Kind::Integer) {
    if (fSigned)
      plat::Dispatched<IntegerRowSigned>(in, out, n, fScaledSlope, fScaledIntercept, fShift, lo, hi);
    else
      plat::Dispatched<IntegerRowUnsigned>(in, out, n, fScaledSlope, fScaledIntercept, fShift, lo, hi);
  } else if (fSigned) {
    WideRow<true>(in, out, n, fSlope, fIntercept, lo, hi);
  } else {
    WideRow<false>(in, out, n, fSlope, fIntercept, lo, hi);
  }
}

} // namespace tagkit::detail
