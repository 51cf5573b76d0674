#include "app/domain/OverlayResampling.h"

#include "platform/rtl/CpuDispatch.h"
#include "utilities/geometry/InterpKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELM_OVERLAY_WIDE 1
#else
#define VELM_OVERLAY_WIDE 0
#endif

namespace app::detail {

namespace {

using detail::CoordinateFloor;
using detail::RoundedVoxel;

int16_t Saturate16(double v) { return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)); }

uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

#if VELM_OVERLAY_WIDE
bool Wide() { return plat::UseAvx(); }

// c[i] = ((t0 * ii + r) + s) + t3 for the row's columns, eight at a time,
// each lane the scalar arithmetic; returns how many were done.
__attribute__((target("avx"))) int CoordinatesWide(float t0, float r, float s, float t3, int cols,
                                                   bool mirror, float *c) {
  const __m256 vt0 = _mm256_set1_ps(t0), vr = _mm256_set1_ps(r), vs = _mm256_set1_ps(s),
               vt3 = _mm256_set1_ps(t3);
  const __m256 step = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  int i = 0;
  for (; i + 8 <= cols; i += 8) {
    // The columns as the plane stores them, exact in single precision.
    const __m256 ii = mirror ? _mm256_sub_ps(_mm256_set1_ps(static_cast<float>(cols - 1 - i)), step)
                             : _mm256_add_ps(_mm256_set1_ps(static_cast<float>(i)), step);
    _mm256_storeu_ps(c + i, _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(vt0, ii), vr), vs), vt3));
  }
  return i;
}

// v where in is set, NaN elsewhere, which converts to a negative int: the
// bits, so that the compiler keeps it one vector operation.
__attribute__((target("avx"))) inline __m256d Outside(__m256d v, __m256d in) {
  return _mm256_or_pd(v, _mm256_andnot_pd(in, _mm256_castsi256_pd(_mm256_set1_epi64x(-1))));
}

// The voxel each pixel's coordinates round to, four at a time, as
// RoundedVoxel gives it for each: its index x + nx * (y + ny * z), or a
// negative number where one is outside. The index is exact in double precision, and fits
// an int: the caller makes sure the volume is small enough.
__attribute__((target("avx"))) int PicksWide(const float *x, const float *y, const float *z, int cols, int nx,
                                             int ny, int nz, int *index) {
  const __m256d half = _mm256_set1_pd(0.5), zero = _mm256_setzero_pd();
  const __m256d ex = _mm256_set1_pd(nx), ey = _mm256_set1_pd(ny), ez = _mm256_set1_pd(nz);
  int i = 0;
  for (; i + 4 <= cols; i += 4) {
    const __m256d fx = _mm256_floor_pd(_mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(x + i)), half));
    const __m256d fy = _mm256_floor_pd(_mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(y + i)), half));
    const __m256d fz = _mm256_floor_pd(_mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(z + i)), half));
    const __m256d inX = _mm256_and_pd(_mm256_cmp_pd(fx, zero, _CMP_GE_OQ), _mm256_cmp_pd(fx, ex, _CMP_LT_OQ));
    const __m256d inY = _mm256_and_pd(_mm256_cmp_pd(fy, zero, _CMP_GE_OQ), _mm256_cmp_pd(fy, ey, _CMP_LT_OQ));
    const __m256d inZ = _mm256_and_pd(_mm256_cmp_pd(fz, zero, _CMP_GE_OQ), _mm256_cmp_pd(fz, ez, _CMP_LT_OQ));
    const __m256d in = _mm256_and_pd(_mm256_and_pd(inX, inY), inZ);
    const __m256d at = _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(fz, ey), fy), ex), fx);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(index + i), _mm256_cvttpd_epi32(Outside(at, in)));
  }
  return i;
}

// The row's x coordinates (as CoordinatesWide computes them) and the voxel
// each rounds to, eight at a time: base + x index, negative outside. The
// rounding is RoundedVoxel's floor(x + 0.5) in single precision, exactly:
// x - floor(x) is exact below 2^24 (for -1 <= x < 0 it is x + 1, exact below
// -0.5 and at least 0.5 above), so floor(x) + (x - floor(x) >= 0.5) is that
// integer; from 2^24 on x is one itself; a NaN compares false. Clears
// *inside when a pixel is outside.
__attribute__((target("avx"))) int RowPicksWide(float t0, float r, float s, float t3, int cols, bool mirror,
                                                int nx, int base, int *index, bool *inside) {
  const __m256 vt0 = _mm256_set1_ps(t0), vr = _mm256_set1_ps(r), vs = _mm256_set1_ps(s),
               vt3 = _mm256_set1_ps(t3);
  const __m256 step = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
  const __m256 ex = _mm256_set1_ps(static_cast<float>(nx));
  const __m256 nan = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
  const __m128i offset = _mm_set1_epi32(base);
  __m256 all = nan;
  int i = 0;
  for (; i + 8 <= cols; i += 8) {
    const __m256 ii = mirror ? _mm256_sub_ps(_mm256_set1_ps(static_cast<float>(cols - 1 - i)), step)
                             : _mm256_add_ps(_mm256_set1_ps(static_cast<float>(i)), step);
    const __m256 x = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(vt0, ii), vr), vs), vt3);
    const __m256 f = _mm256_floor_ps(x);
    const __m256 up = _mm256_and_ps(_mm256_cmp_ps(_mm256_sub_ps(x, f), half, _CMP_GE_OQ), one);
    const __m256 rx = _mm256_add_ps(f, up);
    const __m256 in = _mm256_and_ps(_mm256_cmp_ps(rx, zero, _CMP_GE_OQ), _mm256_cmp_ps(rx, ex, _CMP_LT_OQ));
    all = _mm256_and_ps(all, in);
    // NaN outside, which converts to the most negative int.
    const __m256i at = _mm256_cvttps_epi32(_mm256_or_ps(rx, _mm256_andnot_ps(in, nan)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(index + i),
                     _mm_add_epi32(_mm256_castsi256_si128(at), offset));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(index + i + 4),
                     _mm_add_epi32(_mm256_extractf128_si256(at, 1), offset));
  }
  if (_mm256_movemask_ps(all) != 0xff)
    *inside = false;
  return i;
}

// out[i] = voxels[index[i]] for every pixel of a row that lies inside, eight
// at a time gathered in a register, whose values widen lo and hi there.
__attribute__((target("avx"))) int GatherWide(const short *voxels, const int *index, int n, int16_t *out,
                                              int16_t &lo, int16_t &hi) {
  __m128i low = _mm_set1_epi16(lo), high = _mm_set1_epi16(hi);
  const __m128i step0 = _mm_setr_epi32(0, 1, 2, 3), step1 = _mm_setr_epi32(4, 5, 6, 7);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const int *at = index + i;
    // Eight neighbouring voxels, as on a grid of the same spacing: one load.
    const __m128i first = _mm_set1_epi32(at[0]);
    const __m128i same = _mm_and_si128(
        _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)), _mm_add_epi32(first, step0)),
        _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 4)),
                        _mm_add_epi32(first, step1)));
    if (_mm_movemask_epi8(same) == 0xffff) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(voxels + at[0]));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), x);
      low = _mm_min_epi16(low, x);
      high = _mm_max_epi16(high, x);
      continue;
    }
    __m128i x = _mm_cvtsi32_si128(static_cast<uint16_t>(voxels[at[0]]));
    x = _mm_insert_epi16(x, voxels[at[1]], 1);
    x = _mm_insert_epi16(x, voxels[at[2]], 2);
    x = _mm_insert_epi16(x, voxels[at[3]], 3);
    x = _mm_insert_epi16(x, voxels[at[4]], 4);
    x = _mm_insert_epi16(x, voxels[at[5]], 5);
    x = _mm_insert_epi16(x, voxels[at[6]], 6);
    x = _mm_insert_epi16(x, voxels[at[7]], 7);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), x);
    low = _mm_min_epi16(low, x);
    high = _mm_max_epi16(high, x);
  }
  int16_t l[8], h[8];
  _mm_storeu_si128(reinterpret_cast<__m128i *>(l), low);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(h), high);
  for (int q = 0; q < 8; ++q) {
    lo = std::min(lo, l[q]);
    hi = std::max(hi, h[q]);
  }
  return i;
}
#endif

// Voxel (x, y, z) of the source, x fastest.
using Grid = utilities::detail::DenseGrid<short>;

// Whether each axis steps by -1, 0 or 1 voxel and the offsets are whole:
// coordinates of planes up to 65,536 pixels wide stay below 2^24, where
// floats hold whole numbers exactly.
bool WholeVoxelMap(const float (&t)[3][4]) {
  for (const auto &row : t) {
    for (int c = 0; c < 3; ++c)
      if (row[c] != -1.0f && row[c] != 0.0f && row[c] != 1.0f)
        return false;
    if (!(std::fabs(row[3]) <= 1048576.0f) || row[3] != std::floor(row[3]))
      return false;
  }
  return true;
}

} // namespace

OverlayRowSampler::OverlayRowSampler(float **T, const short *voxels, int nx, int ny, int nz,
                                     const bool *skipSlices, bool nearest, int cols, bool mirrorColumns)
    : fVoxels(voxels), fNx(nx), fNy(ny), fNz(nz), fSkip(skipSlices), fNearest(nearest), fCols(cols),
      fMirror(mirrorColumns), fSmall(static_cast<long long>(nx) * ny * nz < (1ll << 31)), fX(cols), fY(cols),
      fZ(cols), fIndex(cols), fColumnIndex(cols) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      fT[r][c] = T[r + 1][c + 1];
  // On a map onto whole voxels (a copy onto the same grid, whole shifts,
  // flips) every coordinate is a whole number, computed exactly: the cubic
  // weights there are 0, 1, 0, 0 and the edges' linear ones 1 and 0, so each
  // pixel gets its voxel's value, the one the nearest neighbour picks.
  if (!fNearest && WholeVoxelMap(fT))
    fNearest = true;
  if (!fNearest)
    fWx.resize(cols);
}

void OverlayRowSampler::Coordinates(float j1, float j2, float j3, float k1, float k2, float k3) {
  const float rows[3] = {j1, j2, j3}, slices[3] = {k1, k2, k3};
  float *out[3] = {fX.data(), fY.data(), fZ.data()};
  for (int a = 0; a < 3; ++a) {
    int i = 0;
#if VELM_OVERLAY_WIDE
    if (Wide())
      i = CoordinatesWide(fT[a][0], rows[a], slices[a], fT[a][3], fCols, fMirror, out[a]);
#endif
    for (; i < fCols; ++i) {
      const int ii = fMirror ? fCols - 1 - i : i;
      out[a][i] = fT[a][0] * ii + rows[a] + slices[a] + fT[a][3];
    }
  }
}

int OverlayRowSampler::Row(int jj, int k, int16_t *out, bool &any, int16_t &lo, int16_t &hi) {
  // The row's and slice's products once per row; the sums keep their order,
  // so every coordinate is the one the direct evaluation gives.
  const float j1 = fT[0][1] * jj, j2 = fT[1][1] * jj, j3 = fT[2][1] * jj;
  const float k1 = fT[0][2] * k, k2 = fT[1][2] * k, k3 = fT[2][2] * k;
  int *index = fIndex.data();
  if (fNearest && fSmall && fT[1][0] == 0.0f && fT[2][0] == 0.0f) {
    // y and z do not change along the row: 0 times any column is the same
    // zero. Picked once, they leave x.
    const float y = fT[1][0] * 0 + j2 + k2 + fT[1][3], z = fT[2][0] * 0 + j3 + k3 + fT[2][3];
    const int ry = RoundedVoxel(y, fNy), rz = RoundedVoxel(z, fNz);
    if (ry < 0 || rz < 0 || SkippedSlice(z)) {
      std::fill(out, out + fCols, int16_t{0});
      return 0;
    }
    const int base = fNx * (ry + fNy * rz);
    if (fT[0][1] == 0.0f && fT[0][2] == 0.0f) {
      // Nor does x depend on the row or the plane: their products are zeros,
      // which leave each sum as it is (but for the sign of a zero, which
      // rounds alike), so every row picks the columns the first one picked.
      if (!fColumnsPicked) {
        fColumnsInside = true;
        PickColumns(j1, k1, 0, fColumnIndex.data(), fColumnsInside);
        fColumnsPicked = true;
      }
      return Gather(fVoxels + base, fColumnIndex.data(), out, fColumnsInside, any, lo, hi);
    }
    bool inside = true;
    PickColumns(j1, k1, base, index, inside);
    return Gather(out, inside, any, lo, hi);
  }
  Coordinates(j1, j2, j3, k1, k2, k3);
  int i = 0;
#if VELM_OVERLAY_WIDE
  if (fSmall && Wide())
    i = PicksWide(fX.data(), fY.data(), fZ.data(), fCols, fNx, fNy, fNz, index);
#endif
  for (; i < fCols; ++i) {
    const int rx = RoundedVoxel(fX[i], fNx), ry = RoundedVoxel(fY[i], fNy), rz = RoundedVoxel(fZ[i], fNz);
    index[i] = rx < 0 || ry < 0 || rz < 0 ? -1 : fSmall ? rx + fNx * (ry + fNy * rz) : 0;
  }
  if (fSkip)
    for (i = 0; i < fCols; ++i)
      if (index[i] >= 0 && SkippedSlice(fZ[i]))
        index[i] = -1;
  if (fNearest && fSmall)
    return Gather(out, false, any, lo, hi);
  bool seen = any;
  int16_t low = lo, high = hi;
  int written = 0;
  for (i = 0; i < fCols; ++i) {
    if (index[i] < 0) {
      out[i] = 0;
      continue;
    }
    const int16_t v =
        fNearest
            ? fVoxels[(static_cast<size_t>(RoundedVoxel(fZ[i], fNz)) * fNy + RoundedVoxel(fY[i], fNy)) * fNx +
                      RoundedVoxel(fX[i], fNx)]
            : Cubic(i, fX[i], fY[i], fZ[i]);
    out[i] = v;
    ++written;
    low = seen ? std::min(low, v) : v;
    high = seen ? std::max(high, v) : v;
    seen = true;
  }
  any = seen;
  lo = low;
  hi = high;
  return written;
}

void OverlayRowSampler::PickColumns(float j1, float k1, int base, int *index, bool &inside) const {
  int i = 0;
#if VELM_OVERLAY_WIDE
  if (Wide())
    i = RowPicksWide(fT[0][0], j1, k1, fT[0][3], fCols, fMirror, fNx, base, index, &inside);
#endif
  for (; i < fCols; ++i) {
    const int ii = fMirror ? fCols - 1 - i : i;
    const int rx = RoundedVoxel(fT[0][0] * ii + j1 + k1 + fT[0][3], fNx);
    index[i] = rx < 0 ? -1 : base + rx;
    inside = inside && rx >= 0;
  }
}

bool OverlayRowSampler::SkippedSlice(float z) const {
  if (!fSkip)
    return false;
  const int zs = std::clamp(static_cast<int>(CoordinateFloor(z)), 0, fNz - 1);
  const int next = zs == fNz - 1 ? zs : zs + 1;
  return fSkip[zs] && fSkip[next];
}

// The nearest voxels of the row's pixels at fIndex into out, 0 where the
// index is negative (nowhere when inside); the smallest and largest are
// those of the values written, whatever their order.
int OverlayRowSampler::Gather(int16_t *out, bool inside, bool &any, int16_t &lo, int16_t &hi) const {
  return Gather(fVoxels, fIndex.data(), out, inside, any, lo, hi);
}

int OverlayRowSampler::Gather(const short *voxels, const int *index, int16_t *out, bool inside, bool &any,
                              int16_t &lo, int16_t &hi) const {
  const int n = fCols;
  // Locals, not the references: the stores into out could change those.
  int16_t low = any ? lo : INT16_MAX, high = any ? hi : INT16_MIN;
  int written = 0;
  if (inside) {
    int i = 0;
#if VELM_OVERLAY_WIDE
    if (Wide())
      i = GatherWide(voxels, index, n, out, low, high);
#endif
    for (; i < n; ++i) {
      const int16_t v = voxels[index[i]];
      out[i] = v;
      low = std::min(low, v);
      high = std::max(high, v);
    }
    written = n;
  } else {
    for (int i = 0; i < n; ++i) {
      const int at = index[i];
      if (at < 0) {
        out[i] = 0;
        continue;
      }
      const int16_t v = voxels[at];
      out[i] = v;
      ++written;
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  if (written > 0) {
    any = true;
    lo = low;
    hi = high;
  }
  return written;
}

// MathUtils::TriCubic on the source, rounded to the nearest integer: its
// checks, fallback and sums, with the weights of a coordinate taken again
// when the coordinate comes again.
int16_t OverlayRowSampler::Cubic(int column, float px, float py, float pz) {
  const Grid g{fVoxels, fNx, fNy, fNz};
  float sample;
  if (!(px > -1.0f && px < static_cast<float>(g.nx) && py > -1.0f && py < static_cast<float>(g.ny) &&
        pz > -1.0f && pz < static_cast<float>(g.nz))) {
    sample = 0.0f;
  } else {
    const int i = static_cast<int>(px), j = static_cast<int>(py), k = static_cast<int>(pz);
    if (i == 0 || j == 0 || k == 0 || i >= g.nx - 2 || j >= g.ny - 2 || k >= g.nz - 2) {
      sample = utilities::detail::SampleTriLinear(g, px, py, pz, 0.0f);
    } else {
      auto weights = [](Weights &w, float p, int base) -> const float(&)[4] {
        if (!w.valid || w.key != Bits(p)) {
          utilities::detail::CatmullRomWeights(p - static_cast<float>(base), w.w);
          w.key = Bits(p);
          w.valid = true;
        }
        return w.w;
      };
      sample = utilities::detail::TriCubic(g, i, j, k, weights(fWx[column], px, i), weights(fWy, py, j),
                                           weights(fWz, pz, k));
    }
  }
  return Saturate16(CoordinateFloor(static_cast<double>(sample) + 0.5));
}

} // namespace app::detail
