// Sampling a volume on pixel planes, the cube of saved square planes and
// single values at millimetre positions.

#include "pixstore/TImageVolume.h"
#include "pixstore/TPixelPlane3D.h"
#include "platform/rtl/CpuDispatch.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/MessageSink.h"
#include "utilities/geometry/InterpKernels.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace {

// The plane's pixel-to-space map, read once so that no pixel allocates:
// position = column 0 * c + column 1 * r + column 3, as the plane computes it.
struct PlaneMap {
  double m[3][4];
  explicit PlaneMap(const TPixelPlane3D &plane) : PlaneMap(plane.GetMatrix()) {}
  explicit PlaneMap(const TMatrixD &mat) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c)
        m[r][c] = mat(r, c);
  }
  // The row terms m[i][1] * r, taken once per row.
  void Row(double r, double ry[3]) const {
    for (int i = 0; i < 3; ++i)
      ry[i] = m[i][1] * r;
  }
  void At(double c, const double ry[3], double p[3]) const {
    for (int i = 0; i < 3; ++i)
      p[i] = m[i][0] * c + ry[i] + m[i][3];
  }
  void At(double c, double r, double p[3]) const {
    double ry[3];
    Row(r, ry);
    At(c, ry, p);
  }
};

// Lower grid index of a coordinate: truncation, one lower for negative values.
inline int LowerIndex(double u) { return u < 0.0 ? static_cast<int>(u - 1.0) : static_cast<int>(u); }

// Intersect walks the plane row by row and hands each pixel's
// single-precision position to a sampler. The reformat viewer drags planes
// with it, so the samplers are the numeric routines inlined into the row
// loop: the interpolating ones are the very kernels behind MathUtils::TriLinear
// and TriCubic, the nearest one takes exactly the arithmetic of MathUtils::NN.
// The position is recomputed per pixel, as the plane computes it (stepping
// it along the row would round differently), two columns at a time: each
// lane does the scalar arithmetic, at half the instructions.
typedef double Double2 __attribute__((vector_size(16)));
typedef float Float2 __attribute__((vector_size(8)));

template <class Sampler>
void RowPass(const PlaneMap &map, int r, int c0, int c1, int16_t *row, const Sampler &sample) {
  const auto &m = map.m;
  double ry[3];
  map.Row(r, ry);
  auto at = [&](Double2 c, int i) { return __builtin_convertvector(m[i][0] * c + ry[i] + m[i][3], Float2); };
  // The columns, counted in double: exact, and no conversion per pixel.
  Double2 dc = {static_cast<double>(c0), static_cast<double>(c0) + 1.0};
  int c = c0;
  for (; c + 1 < c1; c += 2, dc += 2.0) {
    const Float2 x = at(dc, 0), y = at(dc, 1), z = at(dc, 2);
    row[c] = sample(x[0], y[0], z[0]);
    row[c + 1] = sample(x[1], y[1], z[1]);
  }
  if (c < c1) {
    const Float2 x = at(dc, 0), y = at(dc, 1), z = at(dc, 2);
    row[c] = sample(x[0], y[0], z[0]);
  }
}

using utilities::detail::SliceGrid;

#if defined(__SSE2__)
// The tri-linear row pass four pixels at a time: where all four cells lie
// inside the grid, lane p of each register does pixel p's arithmetic of
// SampleTriLinear (the floor, the fractions and the blend of the corners, in
// their order) and of Saturate16; any other group goes pixel by pixel
// through the scalar sampler.
template <class Scalar>
void TriLinearRowPass(const PlaneMap &map, int r, int c0, int c1, int16_t *row, const SliceGrid &g,
                      const Scalar &scalar) {
  const auto &m = map.m;
  const __m128 minusOne = _mm_set1_ps(-1.0f), gx = _mm_set1_ps(static_cast<float>(g.nx)),
               gy = _mm_set1_ps(static_cast<float>(g.ny)), gz = _mm_set1_ps(static_cast<float>(g.nz));
  const __m128i lastX = _mm_set1_epi32(g.nx - 1), lastY = _mm_set1_epi32(g.ny - 1),
                lastZ = _mm_set1_epi32(g.nz - 1), minusOneI = _mm_set1_epi32(-1);
  const __m128 low16 = _mm_set1_ps(-32768.0f), high16 = _mm_set1_ps(32767.0f);
  {
    double ry[3];
    map.Row(r, ry);
    auto at = [&](Double2 c, int i) {
      return __builtin_convertvector(m[i][0] * c + ry[i] + m[i][3], Float2);
    };
    Double2 dc = {static_cast<double>(c0), static_cast<double>(c0) + 1.0};
    int c = c0;
    for (; c + 3 < c1; c += 4, dc += 4.0) {
      const Float2 x0 = at(dc, 0), y0 = at(dc, 1), z0 = at(dc, 2);
      const Double2 dc2 = dc + 2.0;
      const Float2 x1 = at(dc2, 0), y1 = at(dc2, 1), z1 = at(dc2, 2);
      const __m128 px = _mm_setr_ps(x0[0], x0[1], x1[0], x1[1]), py = _mm_setr_ps(y0[0], y0[1], y1[0], y1[1]),
                   pz = _mm_setr_ps(z0[0], z0[1], z1[0], z1[1]);
      // FloorIndex: truncation, one lower where it lies above.
      auto floorIndex = [](__m128 v) {
        const __m128i t = _mm_cvttps_epi32(v);
        return _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), v)));
      };
      const __m128i i = floorIndex(px), j = floorIndex(py), k = floorIndex(pz);
      // Beyond one voxel outside (or NaN), and cells with a corner outside.
      const __m128 near = _mm_and_ps(_mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(px, minusOne), _mm_cmplt_ps(px, gx)),
                                                _mm_and_ps(_mm_cmpgt_ps(py, minusOne), _mm_cmplt_ps(py, gy))),
                                     _mm_and_ps(_mm_cmpgt_ps(pz, minusOne), _mm_cmplt_ps(pz, gz)));
      const __m128i cell = _mm_and_si128(
          _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(i, minusOneI), _mm_cmplt_epi32(i, lastX)),
                        _mm_and_si128(_mm_cmpgt_epi32(j, minusOneI), _mm_cmplt_epi32(j, lastY))),
          _mm_and_si128(_mm_cmpgt_epi32(k, minusOneI), _mm_cmplt_epi32(k, lastZ)));
      alignas(16) int ii[4], jj[4], kk[4];
      _mm_store_si128(reinterpret_cast<__m128i *>(ii), i);
      _mm_store_si128(reinterpret_cast<__m128i *>(jj), j);
      _mm_store_si128(reinterpret_cast<__m128i *>(kk), k);
      if (_mm_movemask_ps(near) == 0) { // all four beyond one voxel outside: the outside value
        std::memset(row + c, 0, 4 * sizeof *row);
        continue;
      }
      bool simd = _mm_movemask_ps(near) == 0xf && _mm_movemask_epi8(cell) == 0xffff;
      const short *rows[4][4]; // [corner row (y, z)][pixel]
      for (int q = 0; q < 4 && simd; ++q) {
        const short *s0 = g.slices[kk[q]], *s1 = g.slices[kk[q] + 1];
        if (!s0 || !s1) {
          simd = false;
          break;
        }
        const size_t a0 = static_cast<size_t>(g.nx) * jj[q] + ii[q], a1 = a0 + static_cast<size_t>(g.nx);
        rows[0][q] = s0 + a0;
        rows[1][q] = s0 + a1;
        rows[2][q] = s1 + a0;
        rows[3][q] = s1 + a1;
      }
      if (!simd) {
        const float xs[4] = {x0[0], x0[1], x1[0], x1[1]}, ys[4] = {y0[0], y0[1], y1[0], y1[1]},
                    zs[4] = {z0[0], z0[1], z1[0], z1[1]};
        for (int q = 0; q < 4; ++q)
          row[c + q] = scalar(xs[q], ys[q], zs[q]);
        continue;
      }
      const __m128 fx = _mm_sub_ps(px, _mm_cvtepi32_ps(i)), fy = _mm_sub_ps(py, _mm_cvtepi32_ps(j)),
                   fz = _mm_sub_ps(pz, _mm_cvtepi32_ps(k));
      // Each corner row's two voxels of the four pixels: the pair as one word.
      __m128 lo[4], hi[4];
      auto pair = [](const short *p) {
        int32_t w;
        std::memcpy(&w, p, sizeof w);
        return _mm_cvtsi32_si128(w);
      };
      for (int e = 0; e < 4; ++e) {
        // Built in registers: four stores read back as one would wait for them.
        const __m128i v = _mm_unpacklo_epi64(_mm_unpacklo_epi32(pair(rows[e][0]), pair(rows[e][1])),
                                             _mm_unpacklo_epi32(pair(rows[e][2]), pair(rows[e][3])));
        lo[e] = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(v, 16), 16));
        hi[e] = _mm_cvtepi32_ps(_mm_srai_epi32(v, 16));
      }
      auto lerp = [](__m128 a, __m128 b, __m128 t) { return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t)); };
      // BlendCorners: along x, then y, then z.
      const __m128 c00 = lerp(lo[0], hi[0], fx), c10 = lerp(lo[1], hi[1], fx);
      const __m128 c01 = lerp(lo[2], hi[2], fx), c11 = lerp(lo[3], hi[3], fx);
      const __m128 v = lerp(lerp(c00, c10, fy), lerp(c01, c11, fy), fz);
      // Saturate16: the range clamped, NaN to 0, then truncation.
      const __m128 clamped = _mm_and_ps(_mm_min_ps(_mm_max_ps(v, low16), high16), _mm_cmpord_ps(v, v));
      const __m128i t = _mm_cvttps_epi32(clamped);
      _mm_storel_epi64(reinterpret_cast<__m128i *>(row + c), _mm_packs_epi32(t, t));
    }
    for (; c < c1; ++c) {
      const Double2 one = {dc[0], dc[0]};
      const Float2 x = at(one, 0), y = at(one, 1), z = at(one, 2);
      row[c] = scalar(x[0], y[0], z[0]);
      dc += 1.0;
    }
  }
}

// The lanes of the eight-wide pass below.
#define VELM_AVX2 __attribute__((target("avx2"), always_inline)) inline
// Column 0 * c + row term + column 3, in that order, then to single precision.
VELM_AVX2 __m256 PositionsAt(__m256d lo, __m256d m0, __m256d ry, __m256d m3) {
  const __m256d hi = _mm256_add_pd(lo, _mm256_set1_pd(4.0));
  const __m128 l = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m0, lo), ry), m3));
  const __m128 h = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m0, hi), ry), m3));
  return _mm256_set_m128(h, l);
}
VELM_AVX2 __m256i FloorIndex8(__m256 v) {
  const __m256i t = _mm256_cvttps_epi32(v);
  return _mm256_add_epi32(t, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(t), v, _CMP_GT_OQ)));
}
VELM_AVX2 __m256i Inside8(__m256i v, __m256i low, __m256i high) {
  return _mm256_and_si256(_mm256_cmpgt_epi32(v, low), _mm256_cmpgt_epi32(high, v));
}
VELM_AVX2 __m256 Between8(__m256 v, __m256 low, __m256 high) {
  return _mm256_and_ps(_mm256_cmp_ps(v, low, _CMP_GT_OQ), _mm256_cmp_ps(v, high, _CMP_LT_OQ));
}
VELM_AVX2 __m256 Lerp8(__m256 a, __m256 b, __m256 t) {
  return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), t));
}
#undef VELM_AVX2

// The same pass eight pixels at a time, for processors with AVX2: twice the
// voxel loads in flight. Each lane's arithmetic is that of the pass above
// (positions in double as the plane computes them, no fused multiply-add),
// so the pixels are the same; any group of eight that the pass above would
// send pixel by pixel goes through the scalar sampler whole.
template <class Scalar>
__attribute__((target("avx2"))) void TriLinearRowPass8(const PlaneMap &map, int r, int c0, int c1,
                                                       int16_t *row, const SliceGrid &g,
                                                       const Scalar &scalar) {
  const auto &m = map.m;
  double ry[3];
  map.Row(r, ry);
  const __m256 minusOne = _mm256_set1_ps(-1.0f), gx = _mm256_set1_ps(static_cast<float>(g.nx)),
               gy = _mm256_set1_ps(static_cast<float>(g.ny)), gz = _mm256_set1_ps(static_cast<float>(g.nz));
  const __m256i lastX = _mm256_set1_epi32(g.nx - 1), lastY = _mm256_set1_epi32(g.ny - 1),
                lastZ = _mm256_set1_epi32(g.nz - 1), minusOneI = _mm256_set1_epi32(-1);
  const __m256 low16 = _mm256_set1_ps(-32768.0f), high16 = _mm256_set1_ps(32767.0f);
  const __m256d steps = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
  __m256d m0[3], ryv[3], m3[3];
  for (int a = 0; a < 3; ++a) {
    m0[a] = _mm256_set1_pd(m[a][0]);
    ryv[a] = _mm256_set1_pd(ry[a]);
    m3[a] = _mm256_set1_pd(m[a][3]);
  }
  int c = c0;
  for (; c + 7 < c1; c += 8) {
    const __m256d dc = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(c)), steps);
    const __m256 px = PositionsAt(dc, m0[0], ryv[0], m3[0]), py = PositionsAt(dc, m0[1], ryv[1], m3[1]),
                 pz = PositionsAt(dc, m0[2], ryv[2], m3[2]);
    const __m256i i = FloorIndex8(px), j = FloorIndex8(py), k = FloorIndex8(pz);
    const __m256 near = _mm256_and_ps(_mm256_and_ps(Between8(px, minusOne, gx), Between8(py, minusOne, gy)),
                                      Between8(pz, minusOne, gz));
    const __m256i cell =
        _mm256_and_si256(_mm256_and_si256(Inside8(i, minusOneI, lastX), Inside8(j, minusOneI, lastY)),
                         Inside8(k, minusOneI, lastZ));
    const int nearMask = _mm256_movemask_ps(near);
    if (nearMask == 0) { // all eight beyond one voxel outside: the outside value
      std::memset(row + c, 0, 8 * sizeof *row);
      continue;
    }
    alignas(32) int ii[8], jj[8], kk[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(ii), i);
    _mm256_store_si256(reinterpret_cast<__m256i *>(jj), j);
    _mm256_store_si256(reinterpret_cast<__m256i *>(kk), k);
    bool simd = nearMask == 0xff && _mm256_movemask_epi8(cell) == -1;
    int32_t words[4][8]; // [corner row (y, z)][pixel]: the row's two voxels as one word
    for (int q = 0; q < 8 && simd; ++q) {
      const short *s0 = g.slices[kk[q]], *s1 = g.slices[kk[q] + 1];
      if (!s0 || !s1) {
        simd = false;
        break;
      }
      const size_t a0 = static_cast<size_t>(g.nx) * jj[q] + ii[q], a1 = a0 + static_cast<size_t>(g.nx);
      std::memcpy(&words[0][q], s0 + a0, sizeof(int32_t));
      std::memcpy(&words[1][q], s0 + a1, sizeof(int32_t));
      std::memcpy(&words[2][q], s1 + a0, sizeof(int32_t));
      std::memcpy(&words[3][q], s1 + a1, sizeof(int32_t));
    }
    if (!simd) {
      alignas(32) float xs[8], ys[8], zs[8];
      _mm256_store_ps(xs, px);
      _mm256_store_ps(ys, py);
      _mm256_store_ps(zs, pz);
      for (int q = 0; q < 8; ++q)
        row[c + q] = scalar(xs[q], ys[q], zs[q]);
      continue;
    }
    const __m256 fx = _mm256_sub_ps(px, _mm256_cvtepi32_ps(i)), fy = _mm256_sub_ps(py, _mm256_cvtepi32_ps(j)),
                 fz = _mm256_sub_ps(pz, _mm256_cvtepi32_ps(k));
    __m256 lo[4], hi[4];
    for (int e = 0; e < 4; ++e) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(words[e]));
      lo[e] = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16));
      hi[e] = _mm256_cvtepi32_ps(_mm256_srai_epi32(v, 16));
    }
    const __m256 c00 = Lerp8(lo[0], hi[0], fx), c10 = Lerp8(lo[1], hi[1], fx);
    const __m256 c01 = Lerp8(lo[2], hi[2], fx), c11 = Lerp8(lo[3], hi[3], fx);
    const __m256 v = Lerp8(Lerp8(c00, c10, fy), Lerp8(c01, c11, fy), fz);
    const __m256 clamped =
        _mm256_and_ps(_mm256_min_ps(_mm256_max_ps(v, low16), high16), _mm256_cmp_ps(v, v, _CMP_ORD_Q));
    const __m256i t = _mm256_cvttps_epi32(clamped);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(row + c),
                     _mm_packs_epi32(_mm256_castsi256_si128(t), _mm256_extracti128_si256(t, 1)));
  }
  if (c < c1)
    TriLinearRowPass(map, r, c, c1, row, g, scalar);
}
#endif

// MathUtils::NN: the position rounded in double (a float just below a half
// does not round up), 0 outside the grid. floor(v) lies in [0, n) exactly
// when v does, and truncation is the floor there.
struct NearestSampler {
  SliceGrid g;
  double limitX = g.nx, limitY = g.ny, limitZ = g.nz; // converted once, not per pixel
  short operator()(float fx, float fy, float fz) const {
    const double x = static_cast<double>(fx) + 0.5, y = static_cast<double>(fy) + 0.5,
                 z = static_cast<double>(fz) + 0.5;
    if (!(x >= 0.0 && x < limitX && y >= 0.0 && y < limitY && z >= 0.0 && z < limitZ))
      return 0;
    const short *slice = g.slices[static_cast<int>(z)];
    if (!slice)
      return 0;
    return slice[static_cast<size_t>(static_cast<int>(x)) + static_cast<size_t>(g.nx) * static_cast<int>(y)];
  }
};

// The direct samplers read every voxel through GetValue, whose edge rule is
// theirs: 0 outside the grid and in a missing slice.
struct VolumeValues {
  const TImageVolume &v;
  struct RowView {
    const TImageVolume &v;
    int x, y, z;
    short operator[](int n) const { return v.GetValue(x + n, y, z); }
  };
  bool CellInside(int, int, int) const { return false; }
  RowView Row(int x, int y, int z) const { return {v, x, y, z}; }
  short Edge(int x, int y, int z) const { return v.GetValue(x, y, z); }
};

} // namespace

namespace {

// The sampler of an interpolation state for a row of a plane.
template <class Saturate> struct RowSampler {
  SliceGrid grid;
  TImageVolume::EInterpolState state;
  Saturate saturate;
  // Columns c0 .. c1 - 1 of row r into row (its pixel 0).
  void operator()(const PlaneMap &map, int r, int c0, int c1, int16_t *row) const {
    const SliceGrid g = grid;
    const Saturate sat = saturate;
    switch (state) {
    case TImageVolume::eTriLinear: {
      auto sample = [g, sat](float x, float y, float z) {
        return sat(static_cast<double>(utilities::detail::SampleTriLinear(g, x, y, z, 0.0f)));
      };
#if defined(__SSE2__)
      if (plat::UseAvx2())
        TriLinearRowPass8(map, r, c0, c1, row, g, sample);
      else
        TriLinearRowPass(map, r, c0, c1, row, g, sample);
#else
      RowPass(map, r, c0, c1, row, sample);
#endif
      break;
    }
    case TImageVolume::eTriCubic:
      RowPass(map, r, c0, c1, row, [g, sat](float x, float y, float z) {
        return sat(static_cast<double>(utilities::detail::SampleTriCubic(g, x, y, z)));
      });
      break;
    default: // also a state this class does not know
      RowPass(map, r, c0, c1, row, NearestSampler{g});
      break;
    }
  }
};

// The planes' pixels into out, row r of a group of planes before row r + 1
// of any, a few columns at a time: the planes are neighbours, so those
// pixels of theirs lie together in the volume, and its voxels are read while
// they are in the cache. Each pixel is sampled as Intersect samples it.
template <class Saturate>
void SampleStack(const RowSampler<Saturate> &rows, const std::vector<PlaneMap> &maps, int nx, int ny,
                 const std::vector<int16_t *> &out) {
  constexpr int kColumns = 32, kPlanes = 64;
  const int count = static_cast<int>(maps.size());
  for (int p0 = 0; p0 < count; p0 += kPlanes)
    for (int c0 = 0; c0 < nx; c0 += kColumns)
      for (int r = 0; r < ny; ++r)
        for (int p = p0; p < std::min(count, p0 + kPlanes); ++p)
          rows(maps[p], r, c0, std::min(nx, c0 + kColumns), out[p] + static_cast<size_t>(r) * nx);
}

} // namespace

void TImageVolume::Intersect(TPixelPlane3D &plane) {
  if (fSmoothState != eNoSmoothing)
    showGeneralMessage(itWarning, dtOK, "Warning",
                       "TImageVolume::Intersect: Not implemented with smoothing.");
  CheckNotPadded("IntrsctTriLnr()");
  int nx, ny;
  plane.GetPlaneDimensions(nx, ny);
  int16_t *out = plane.GetData();
  if (!out || !fPixels)
    return;
  const PlaneMap map(plane);
  const auto saturate = [](double v) { return Saturate16(v); };
  const RowSampler<decltype(saturate)> rows{
      {fPixels, fPaddedNX, fPaddedNY, fPaddedNZ}, fInterpolState, saturate};
  for (int r = 0; r < ny; ++r)
    rows(map, r, 0, nx, out + static_cast<size_t>(r) * nx);
}

void TImageVolume::IntersectStackAndSave(const std::vector<TMatrixD> &planes, int nx, int ny) {
  const int d = fMPRData ? fMPRDim : nx;
  // The cube holds d square planes of d x d: anything else would be written past it.
  if (nx != d || ny != d)
    throw plat::Exception(
        plat::Format("TImageVolume::IntersectAndSave(): The plane must be %d x %d: %d x %d", d, d, nx, ny));
  if (static_cast<int>(planes.size()) > d)
    throw plat::Exception(plat::Format("TImageVolume::IntersectAndSave(): Index out of bounds: %d / %d",
                                       static_cast<int>(planes.size()) - 1, d));
  if (planes.empty())
    return;
  // Intersect's message, as for each plane on its own.
  for (size_t p = 0; p < planes.size() && fSmoothState != eNoSmoothing; ++p)
    showGeneralMessage(itWarning, dtOK, "Warning",
                       "TImageVolume::Intersect: Not implemented with smoothing.");
  CheckNotPadded("IntrsctTriLnr()");
  const size_t n = static_cast<size_t>(d) * d;
  if (!fMPRData) {
    fMPRDim = d;
    fMPRData = new short *[d]();
    // The planes given are written whole below.
    for (int i = 0; i < d; ++i)
      fMPRData[i] = i < static_cast<int>(planes.size()) && fPixels ? new short[n] : new short[n]();
  }
  if (!fPixels)
    return;
  std::vector<PlaneMap> maps;
  maps.reserve(planes.size());
  std::vector<int16_t *> outs;
  for (size_t p = 0; p < planes.size(); ++p) {
    maps.emplace_back(planes[p]);
    outs.push_back(fMPRData[p]);
  }
  const auto saturate = [](double v) { return Saturate16(v); };
  SampleStack(
      RowSampler<decltype(saturate)>{{fPixels, fPaddedNX, fPaddedNY, fPaddedNZ}, fInterpolState, saturate},
      maps, d, d, outs);
}

void TImageVolume::IntersectStack(const std::vector<TPixelPlane3D *> &planes) {
  if (planes.empty())
    return;
  int nx, ny;
  planes[0]->GetPlaneDimensions(nx, ny);
  std::vector<PlaneMap> maps;
  std::vector<int16_t *> outs;
  for (TPixelPlane3D *plane : planes) {
    int px, py;
    plane->GetPlaneDimensions(px, py);
    if (px != nx || py != ny) { // planes of other sizes on their own
      Intersect(*plane);
      continue;
    }
    // Intersect's checks and message, plane by plane.
    if (fSmoothState != eNoSmoothing)
      showGeneralMessage(itWarning, dtOK, "Warning",
                         "TImageVolume::Intersect: Not implemented with smoothing.");
    CheckNotPadded("IntrsctTriLnr()");
    if (!plane->GetData() || !fPixels)
      continue;
    maps.emplace_back(*plane);
    outs.push_back(plane->GetData());
  }
  const auto saturate = [](double v) { return Saturate16(v); };
  SampleStack(
      RowSampler<decltype(saturate)>{{fPixels, fPaddedNX, fPaddedNY, fPaddedNZ}, fInterpolState, saturate},
      maps, nx, ny, outs);
}

void TImageVolume::IntersectAndSave(TPixelPlane3D &plane, int index) {
  int nx, ny;
  plane.GetPlaneDimensions(nx, ny);
  const int d = fMPRData ? fMPRDim : nx;
  // The cube holds d square planes of d x d: anything else would be written past it.
  if (nx != d || ny != d)
    throw plat::Exception(
        plat::Format("TImageVolume::IntersectAndSave(): The plane must be %d x %d: %d x %d", d, d, nx, ny));
  if (index < 0 || index >= d)
    throw plat::Exception(
        plat::Format("TImageVolume::IntersectAndSave(): Index out of bounds: %d / %d", index, d));
  Intersect(plane);
  const size_t n = static_cast<size_t>(d) * d;
  if (!fMPRData) {
    fMPRDim = d;
    fMPRData = new short *[d]();
    for (int i = 0; i < d; ++i)
      fMPRData[i] = new short[n]();
  }
  if (n > 0)
    std::memcpy(fMPRData[index], plane.GetData(), n * sizeof(short));
}

void TImageVolume::IntersectFast(TPixelPlane3D &plane, int index) {
  const int d = fMPRDim;
  if (!fMPRData || index < 0 || index >= d)
    return;
  int nx, ny;
  plane.GetPlaneDimensions(nx, ny);
  int16_t *out = plane.GetData();
  if (!out || nx != d || ny != d)
    return;
  const size_t n = static_cast<size_t>(d) * d;
  switch (plane.GetOrientation()) {
  case 1:
    for (int r = 0; r < d; ++r)
      for (int c = 0; c < d; ++c)
        out[c + static_cast<size_t>(r) * d] = fMPRData[c][index + static_cast<size_t>(r) * d];
    break;
  case 0:
    for (int r = 0; r < d; ++r)
      for (int c = 0; c < d; ++c)
        out[c + static_cast<size_t>(r) * d] = fMPRData[c][r + static_cast<size_t>(index) * d];
    break;
  default:
    std::memcpy(out, fMPRData[index], n * sizeof(short));
    break;
  }
}

void TImageVolume::TakeMPRData(TImageVolume &src) {
  if (!fPixels || &src == this)
    return;
  DeleteMPRData();
  fMPRDim = src.fMPRData ? src.fMPRDim : 0;
  fMPRData = src.fMPRData;
  src.fMPRData = nullptr;
  src.fMPRDim = 0;
}

void TImageVolume::CopyMPRData(TImageVolume &src) {
  if (!fPixels || &src == this)
    return;
  DeleteMPRData();
  fMPRDim = src.fMPRData ? src.fMPRDim : 0;
  if (!src.fMPRData)
    return;
  const int d = fMPRDim;
  const size_t n = static_cast<size_t>(d) * d;
  fMPRData = new short *[d];
  for (int i = 0; i < d; ++i) {
    fMPRData[i] = new short[n];
    std::memcpy(fMPRData[i], src.fMPRData[i], n * sizeof(short));
  }
}

void TImageVolume::IntrsctNrNbr(TPixelPlane3D &plane) {
  CheckNotPadded("IntrsctNrNbr()");
  int nx, ny;
  plane.GetPlaneDimensions(nx, ny);
  int16_t *out = plane.GetData();
  if (!out)
    return;
  const PlaneMap map(plane);
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) {
      double p[3];
      map.At(c, r, p);
      const int i = static_cast<int>(std::floor(p[0] + 0.5));
      const int j = static_cast<int>(std::floor(p[1] + 0.5));
      const int k = static_cast<int>(std::floor(p[2] + 0.5));
      out[c + static_cast<size_t>(r) * nx] = GetValue(i, j, k);
    }
}

void TImageVolume::IntrsctTriLnr(TPixelPlane3D &plane) {
  CheckNotPadded("IntrsctTriLnr()");
  int nx, ny;
  plane.GetPlaneDimensions(nx, ny);
  int16_t *out = plane.GetData();
  if (!out)
    return;
  const PlaneMap map(plane);
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) {
      double p[3];
      map.At(c, r, p);
      const int x0 = LowerIndex(p[0]), y0 = LowerIndex(p[1]), z0 = LowerIndex(p[2]);
      out[c + static_cast<size_t>(r) * nx] = Saturate16(
          utilities::detail::TriLinear(VolumeValues{*this}, x0, y0, z0, p[0] - x0, p[1] - y0, p[2] - z0));
    }
}

void TImageVolume::IntrsctTriCbc(TPixelPlane3D &plane) {
  CheckNotPadded("IntrsctTriCbc()");
  int nx, ny;
  plane.GetPlaneDimensions(nx, ny);
  int16_t *out = plane.GetData();
  if (!out)
    return;
  const PlaneMap map(plane);
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) {
      double p[3];
      map.At(c, r, p);
      const int x0 = LowerIndex(p[0]), y0 = LowerIndex(p[1]), z0 = LowerIndex(p[2]);
      double wx[4], wy[4], wz[4];
      utilities::detail::CatmullRomWeights(p[0] - x0, wx);
      utilities::detail::CatmullRomWeights(p[1] - y0, wy);
      utilities::detail::CatmullRomWeights(p[2] - z0, wz);
      out[c + static_cast<size_t>(r) * nx] =
          Saturate16(utilities::detail::TriCubic(VolumeValues{*this}, x0, y0, z0, wx, wy, wz));
    }
}

short TImageVolume::GetValue(double x, double y, double z) const {
  const int i = static_cast<int>(std::floor(x / GetDimX() + 0.5));
  const int j = static_cast<int>(std::floor(y / GetDimY() + 0.5));
  const int k = static_cast<int>(std::floor(z / GetDimZ() + 0.5));
  return GetValue(i, j, k);
}
