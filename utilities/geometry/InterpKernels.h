#pragma once
// Volume interpolation written once: the blend of a cell's eight corners, the
// tri-linear value and the tri-cubic (Catmull-Rom) sum. Every sampler of the
// system instantiates these with its own scalar type and an accessor that
// carries its edge rule (an outside value, missing slices, a null array, reads
// through the volume's own bounds test), so that samplers sharing a rule give
// the same values to the bit and each keeps the speed of a hand-written loop.
//
// An accessor `a` answers, for voxel indices:
//   a.CellInside(i, j, k)  whether the cell [i, i+1] x [j, j+1] x [k, k+1] may be read
//                          through Row with no edge rule (TriLinear only)
//   a.Row(x, y, z)         voxels (x + n, y, z) as r[n]: a pointer, or a view for
//                          volumes read voxel by voxel
//   a.Edge(x, y, z)        one corner with the edge rule applied (TriLinear only)
// Voxels become the sums' type T as they are read; the arithmetic is all in T,
// in the order written here (the build does not contract or reassociate).

#include <cstddef>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Every library that samples instantiates its own copy: hidden, a sampler
// calls it directly, not through the dynamic linker's table once per voxel.
#pragma GCC visibility push(hidden)

namespace utilities::detail {

// a + (b - a) * t: the form every sampler has always used, exact at t = 0.
template <class T> inline T Lerp(T a, T b, T t) { return a + (b - a) * t; }

// Corners c[z][y][x], blended along x first, then y, then z.
template <class T> inline T BlendCorners(const T (&c)[2][2][2], T fx, T fy, T fz) {
  const T c00 = Lerp(c[0][0][0], c[0][0][1], fx);
  const T c10 = Lerp(c[0][1][0], c[0][1][1], fx);
  const T c01 = Lerp(c[1][0][0], c[1][0][1], fx);
  const T c11 = Lerp(c[1][1][0], c[1][1][1], fx);
  const T c0 = Lerp(c00, c10, fy);
  const T c1 = Lerp(c01, c11, fy);
  return Lerp(c0, c1, fz);
}

// A cell with a corner outside: apart, so that the common inside cell keeps
// its registers and inlines into the caller.
template <class T, class Acc>
[[gnu::noinline]] T TriLinearAtEdge(const Acc &a, int i, int j, int k, T fx, T fy, T fz) {
  T c[2][2][2];
#pragma GCC unroll 2
  for (int z = 0; z < 2; ++z)
#pragma GCC unroll 2
    for (int y = 0; y < 2; ++y)
#pragma GCC unroll 2
      for (int x = 0; x < 2; ++x)
        c[z][y][x] = static_cast<T>(a.Edge(i + x, j + y, k + z));
  return BlendCorners(c, fx, fy, fz);
}

// The cell whose low corner is (i, j, k), at fractions (fx, fy, fz) from it.
template <class T, class Acc> inline T TriLinear(const Acc &a, int i, int j, int k, T fx, T fy, T fz) {
  if (!a.CellInside(i, j, k))
    return TriLinearAtEdge(a, i, j, k, fx, fy, fz);
  T c[2][2][2];
#pragma GCC unroll 2
  for (int z = 0; z < 2; ++z)
#pragma GCC unroll 2
    for (int y = 0; y < 2; ++y) {
      const auto r = a.Row(i, j + y, k + z);
      c[z][y][0] = static_cast<T>(r[0]);
      c[z][y][1] = static_cast<T>(r[1]);
    }
  return BlendCorners(c, fx, fy, fz);
}

// Catmull-Rom weights of the samples at offsets -1, 0, +1, +2 from the base
// voxel, at fraction t past it. Computed in double whatever T is, so that the
// single-precision samplers round each weight once.
template <class T> inline void CatmullRomWeights(double t, T *w) {
  const double t2 = t * t, t3 = t2 * t;
  w[0] = static_cast<T>(-0.5 * t3 + t2 - 0.5 * t);
  w[1] = static_cast<T>(1.5 * t3 - 2.5 * t2 + 1.0);
  w[2] = static_cast<T>(-1.5 * t3 + 2.0 * t2 + 0.5 * t);
  w[3] = static_cast<T>(0.5 * t3 - 0.5 * t2);
}

#if defined(__SSE2__)
// TriCubic in single precision on 16-bit voxels, the four slices' sums side
// by side: lane c of a register does slice c's arithmetic, in its order.
template <class Acc>
inline float TriCubicShortRows(const Acc &a, int i, int j, int k, const float (&wx)[4], const float (&wy)[4],
                               const float (&wz)[4]) {
  const __m128 wx0 = _mm_set1_ps(wx[0]), wx1 = _mm_set1_ps(wx[1]), wx2 = _mm_set1_ps(wx[2]),
               wx3 = _mm_set1_ps(wx[3]);
  __m128 sy = _mm_setzero_ps();
#pragma GCC unroll 4
  for (int b = 0; b < 4; ++b) {
    __m128 r[4]; // r[c]: the row of slice c, voxels a = 0 .. 3 in the lanes
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
      const __m128i v =
          _mm_loadl_epi64(reinterpret_cast<const __m128i *>(a.Row(i - 1, j - 1 + b, k - 1 + c)));
      r[c] = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
    }
    _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]); // now r[a]: voxel a of each slice's row
    const __m128 sx = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(wx0, r[0]), _mm_mul_ps(wx1, r[1])), _mm_mul_ps(wx2, r[2])),
        _mm_mul_ps(wx3, r[3]));
    sy = _mm_add_ps(sy, _mm_mul_ps(_mm_set1_ps(wy[b]), sx));
  }
  float p[4];
  _mm_storeu_ps(p, _mm_mul_ps(_mm_setr_ps(wz[0], wz[1], wz[2], wz[3]), sy));
  float sum = 0;
  for (int c = 0; c < 4; ++c)
    sum += p[c];
  return sum;
}
#endif

// The 4 x 4 x 4 sum around base voxel (i, j, k); the caller has made sure that
// every voxel of it may be read through Row. A row's sum starts from its first
// product rather than from 0: the two differ only in the sign of a zero row
// sum, which the outer sums, started from +0, cannot tell apart.
template <class T, class Acc>
inline T TriCubic(const Acc &a, int i, int j, int k, const T (&wx)[4], const T (&wy)[4], const T (&wz)[4]) {
#if defined(__SSE2__)
  if constexpr (std::is_same_v<T, float> && std::is_same_v<decltype(a.Row(0, 0, 0)), const short *>)
    return TriCubicShortRows(a, i, j, k, wx, wy, wz);
#endif
  T sum = 0;
  // The sixteen row sums are independent; unrolled, they overlap.
#pragma GCC unroll 4
  for (int c = 0; c < 4; ++c) {
    T sy = 0;
#pragma GCC unroll 4
    for (int b = 0; b < 4; ++b) {
      const auto r = a.Row(i - 1, j - 1 + b, k - 1 + c);
      const T sx = wx[0] * static_cast<T>(r[0]) + wx[1] * static_cast<T>(r[1]) +
                   wx[2] * static_cast<T>(r[2]) + wx[3] * static_cast<T>(r[3]);
      sy += wy[b] * sx;
    }
    sum += wz[c] * sy;
  }
  return sum;
}

// ---- The single-precision samplers
// Behind MathUtils::TriLinear and TriCubic, and inlined by the plane samplers
// of the image volume, which must give their values.

// Voxel (x, y, z) is element x + nx * (y + ny * z).
template <class E> struct DenseGrid {
  const E *voxels;
  int nx, ny, nz;
  bool HasSlice(int) const { return true; }
  const E *Row(int x, int y, int z) const {
    return voxels + static_cast<size_t>(nx) * (static_cast<size_t>(y) + static_cast<size_t>(ny) * z) + x;
  }
};

// One array per slice, x fastest; a null slice is missing.
struct SliceGrid {
  short *const *slices;
  int nx, ny, nz;
  bool HasSlice(int z) const { return slices[z] != nullptr; }
  const short *Row(int x, int y, int z) const { return slices[z] + static_cast<size_t>(nx) * y + x; }
};

// The tri-linear edge rule of these samplers: a corner outside the grid, or
// in a missing slice, takes the outside value.
template <class Grid> struct OutsideValue {
  const Grid &g;
  float outside;
  bool CellInside(int i, int j, int k) const {
    return i >= 0 && i + 1 < g.nx && j >= 0 && j + 1 < g.ny && k >= 0 && k + 1 < g.nz && g.HasSlice(k) &&
           g.HasSlice(k + 1);
  }
  auto Row(int x, int y, int z) const { return g.Row(x, y, z); }
  float Edge(int x, int y, int z) const {
    if (x < 0 || x >= g.nx || y < 0 || y >= g.ny || z < 0 || z >= g.nz || !g.HasSlice(z))
      return outside;
    return static_cast<float>(g.Row(x, y, z)[0]);
  }
};

// floor for values well inside the int range, without a library call.
inline int FloorIndex(float v) {
  const int i = static_cast<int>(v);
  return static_cast<float>(i) > v ? i - 1 : i;
}

template <class Grid>
inline float SampleTriLinear(const Grid &g, float px, float py, float pz, float outside) {
  // Beyond one voxel outside every corner is outside (and NaN is outside).
  if (!(px > -1.0f && px < static_cast<float>(g.nx) && py > -1.0f && py < static_cast<float>(g.ny) &&
        pz > -1.0f && pz < static_cast<float>(g.nz)))
    return outside;
  const int i = FloorIndex(px), j = FloorIndex(py), k = FloorIndex(pz);
  return TriLinear(OutsideValue<Grid>{g, outside}, i, j, k, px - static_cast<float>(i),
                   py - static_cast<float>(j), pz - static_cast<float>(k));
}

// Next to the border, where the 4 x 4 x 4 voxels do not all exist, the
// tri-linear value with outside 0; a missing slice among them gives 0.
template <class Grid> inline float SampleTriCubic(const Grid &g, float px, float py, float pz) {
  // Truncation lands inside the grid only for -1 < coordinate < size.
  if (!(px > -1.0f && px < static_cast<float>(g.nx) && py > -1.0f && py < static_cast<float>(g.ny) &&
        pz > -1.0f && pz < static_cast<float>(g.nz)))
    return 0.0f;
  const int i = static_cast<int>(px), j = static_cast<int>(py), k = static_cast<int>(pz);
  if (i == 0 || j == 0 || k == 0 || i >= g.nx - 2 || j >= g.ny - 2 || k >= g.nz - 2)
    return SampleTriLinear(g, px, py, pz, 0.0f);
  for (int z = k - 1; z <= k + 2; ++z)
    if (!g.HasSlice(z))
      return 0.0f;
  float wx[4], wy[4], wz[4];
  CatmullRomWeights(px - static_cast<float>(i), wx);
  CatmullRomWeights(py - static_cast<float>(j), wy);
  CatmullRomWeights(pz - static_cast<float>(k), wz);
  return TriCubic(g, i, j, k, wx, wy, wz);
}

} // namespace utilities::detail

#pragma GCC visibility pop
