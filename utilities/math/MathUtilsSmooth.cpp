// Spatial smoothing of images and volumes, and sampling of volumes at
// fractional voxel positions.

#include "utilities/geometry/InterpKernels.h"
#include "utilities/math/MathUtils.h"
#include "utilities/math/MathUtilsDetail.h"

#include <algorithm>
#include <cmath>
#include <vector>

using utilities::detail::ReadPixel;
using utilities::detail::WritePixel;

namespace {

// Raised where a 0/0 would otherwise hand a NaN to the caller: the same
// failure the process reports for an invalid floating-point operation.
[[noreturn]] void InvalidOperation() { MathUtils::nrerror("Floating point error"); }

// Weights for offsets -h to h, stored at i + h and scaled to sum to 1. percent must not be 0,
// which GaussSmooth ensures by clamping.
std::vector<float> SmoothingKernel(int percent, int h) {
  // 100 / percent is the full width at half maximum in pixels, and 2.3548 is its ratio to the
  // standard deviation. 50 percent gives a width of 2 and s = 0.849, so a smaller percentage
  // smooths more.
  const float s = static_cast<float>(100.0 / (percent * 2.3548248342498854));
  std::vector<float> k(2 * static_cast<size_t>(h) + 1);
  double sum = 0.0;
  for (int i = -h; i <= h; ++i) {
    k[i + h] = static_cast<float>(std::exp(-static_cast<double>(i) * i / (2.0 * s * s)));
    sum += k[i + h];
  }
  for (float &v : k)
    v = static_cast<float>(v / sum);
  return k;
}

// Voxel access of the three volume layouts.
using ShortGrid = utilities::detail::DenseGrid<short>;
using FloatGrid = utilities::detail::DenseGrid<float>;
using utilities::detail::SliceGrid;

template <class Grid> float NearestT(FloatPoint p, const Grid &g) {
  // Rounded in double, so that a float just below a half does not round up.
  const double x = std::floor(static_cast<double>(p.x) + 0.5);
  const double y = std::floor(static_cast<double>(p.y) + 0.5);
  const double z = std::floor(static_cast<double>(p.z) + 0.5);
  // Tested before the casts to int, and negated so that a NaN position returns 0 as well. With nx
  // = 10, x is accepted from -0.5 to just below 9.5.
  if (!(x >= 0.0 && x < g.nx && y >= 0.0 && y < g.ny && z >= 0.0 && z < g.nz))
    return 0.0f;
  const int iz = static_cast<int>(z);
  if (!g.HasSlice(iz))
    return 0.0f;
  return g.Row(static_cast<int>(x), static_cast<int>(y), iz)[0];
}

// Mean of a pixel and those of its eight neighbours whose linear index falls inside the array; the
// result is both stored and returned.
template <class P> float FastSmoothT(const P *image, unsigned index, unsigned total, int width, float *mean) {
  const long long w = width;
  const long long offsets[8] = {1, -1, w, w + 1, w - 1, -w, -w - 1, -w + 1};
  float sum = image[index];
  int count = 1;
  for (long long off : offsets) {
    // Signed 64-bit arithmetic, so that a negative offset from a small unsigned index goes below 0
    // instead of wrapping round.
    const long long i = static_cast<long long>(index) + off;
    if (i >= 0 && i < static_cast<long long>(total)) {
      sum += image[i];
      ++count;
    }
  }
  *mean = sum / static_cast<float>(count);
  return *mean;
}

// Weighted mean around a linear index with a 1-based size by size kernel. Taps outside the array
// are dropped and the sum is divided by the weights that remain, so the level is kept near the
// first and last rows.
template <class P>
void Gauss2DSmoothT(const P *image, int index, int width, int height, float **kernel, int size,
                    float *value) {
  const int h = (size - 1) / 2;
  const long long total = static_cast<long long>(width) * height;
  float sum = 0.0f, weights = 0.0f;
  for (int r = 1; r <= size; ++r) {
    const long long rowStart = index + static_cast<long long>(r - 1 - h) * width;
    for (int c = 1; c <= size; ++c) {
      const long long li = rowStart + (c - 1 - h);
      if (li < 0 || li >= total)
        continue;
      sum += kernel[r][c] * image[li];
      weights += kernel[r][c];
    }
  }
  // No weight at all (a kernel size below 1, for one) has no defined value.
  if (weights == 0.0f)
    InvalidOperation();
  *value = (weights == 1.0f) ? sum : sum / weights;
}

} // namespace

// Smooths the region [x0, x1) by [y0, y1) in place, in two one-dimensional passes. An x1 or y1 of
// 0 stands for the full width or height.
void MathUtils::GaussSmooth(void *image, int width, int height, int percentX, int percentY, int maxValue,
                            int minValue, bool isByte, int x0, int x1, int y0, int y1) {
  if (width <= 0 || height <= 0)
    return;
  // Keeps the divisions below away from 0 and the kernel's half-width between 1 and 100.
  percentX = std::clamp(percentX, 1, 100);
  percentY = std::clamp(percentY, 1, 100);
  // The integer division drops the fraction: 30 percent gives a half-width of 3.
  const int hx = round(static_cast<float>(100 / percentX));
  const int hy = round(static_cast<float>(100 / percentY));
  const std::vector<float> kx = SmoothingKernel(percentX, hx), ky = SmoothingKernel(percentY, hy);
  if (x1 == 0)
    x1 = width;
  if (y1 == 0)
    y1 = height;
  if (x0 >= x1 || y0 >= y1)
    return;
  auto pixel = [&](size_t i) { return ReadPixel(image, i, isByte); };

  // Holds the x pass apart from the image, whose original pixels later neighbours still need.
  // Indexed [x + 1][y + 1], it lets the y pass run along contiguous memory.
  float **M = GetMatrix(1, width, 1, height);
  // x pass: neighbours outside the image are skipped, weights not restored.
  for (int y = y0; y < y1; ++y) {
    const size_t row = static_cast<size_t>(y) * width;
    for (int x = x0; x < x1; ++x) {
      // Clipped to the image and not to the region, so pixels beside the region still contribute.
      // At x = 0 the lower limit is 0, at x = 1 it is -1.
      const int lo = std::max(-hx, -x), hi = std::min(hx, width - 1 - x);
      float v = 0.0f;
      for (int i = lo; i <= hi; ++i)
        v += kx[i + hx] * pixel(row + x + i);
      M[x + 1][y + 1] = v;
    }
  }
  // y pass: only rows of the region contribute.
  for (int x = x0; x < x1; ++x) {
    const float *col = M[x + 1] + 1;
    for (int y = y0; y < y1; ++y) {
      // Rows outside the region were not filled in M, so the taps stop at its borders.
      const int lo = std::max(-hy, y0 - y), hi = std::min(hy, y1 - 1 - y);
      float v = 0.0f;
      for (int j = lo; j <= hi; ++j)
        v += ky[j + hy] * col[y + j];
      WritePixel(image, static_cast<size_t>(x) + static_cast<size_t>(y) * width, isByte,
                 std::floor(static_cast<double>(v) + 0.5), maxValue, minValue);
    }
  }
  FreeMatrix(M, 1, width, 1, height);
}

float MathUtils::FastSmooth(short *image, unsigned index, unsigned total, int width, float *mean) {
  return FastSmoothT(image, index, total, width, mean);
}
float MathUtils::FastSmoothF(float *image, unsigned index, unsigned total, int width, float *mean) {
  return FastSmoothT(image, index, total, width, mean);
}

// w is the half width at half maximum: at distance w the exponent is -ln 2 and the weight half the
// centre's. The kernel reaches 3 w to each side, so w = 1 gives size 7. w must be positive. The
// caller owns the 1-based matrix and frees it with the bounds 1 to *size.
float **MathUtils::MakeGaussKernel(float w, int *size) {
  const int h = static_cast<int>(std::ceil(w * 3.0f));
  const int n = 2 * h + 1;
  *size = n;
  float **k = GetMatrix(1, n, 1, n);
  const double ln2 = 0.6931471824645996;
  const double ww = static_cast<double>(w) * w;
  double sum = 0.0;
  for (int y = -h; y <= h; ++y)
    for (int x = -h; x <= h; ++x) {
      const float v = static_cast<float>(std::exp(-ln2 * (x * x + y * y) / ww));
      k[y + h + 1][x + h + 1] = v;
      sum += v;
    }
  const float fsum = static_cast<float>(sum);
  for (int r = 1; r <= n; ++r)
    for (int c = 1; c <= n; ++c)
      k[r][c] /= fsum;
  return k;
}

void MathUtils::Gauss2DSmooth(short *image, int index, int width, int height, float **kernel, int size,
                              float *value) {
  Gauss2DSmoothT(image, index, width, height, kernel, size, value);
}
void MathUtils::Gauss2DSmoothF(float *image, int index, int width, int height, float **kernel, int size,
                               float *value) {
  Gauss2DSmoothT(image, index, width, height, kernel, size, value);
}

// Smooths the slices in place along x, y and, if kz is given, z. The caller supplies the scratch
// space: work is 1-based, at least nx by ny, and zbuffer holds nx * nz values. Each kernel has its
// centre at index trunc(h). In x and y, taps outside the slice are dropped without restoring the
// weight.
void MathUtils::Gauss3DSmooth(short **slices, int nx, int ny, int nz, float **work, float *zbuffer, float hx,
                              float hy, float hz, float *kx, float *ky, float *kz, float *edge) {
  if (nx <= 0 || ny <= 0 || nz <= 0)
    return;
  // Taps run from -trunc(h) to floor(h).
  const int tx = static_cast<int>(hx), ty = static_cast<int>(hy), tz = static_cast<int>(hz);
  const int ux = static_cast<int>(std::floor(hx)), uy = static_cast<int>(std::floor(hy)),
            uz = static_cast<int>(std::floor(hz));
  float *column = vector(1, ny);
  try {
    for (int z = 0; z < nz; ++z) {
      short *s = slices[z];
      for (int y = 0; y < ny; ++y) {
        const short *row = s + static_cast<size_t>(nx) * y;
        for (int x = 0; x < nx; ++x) {
          const int lo = std::max(-tx, -x), hi = std::min(ux, nx - 1 - x);
          float v = 0.0f;
          for (int m = lo; m <= hi; ++m)
            v += kx[m + tx] * row[x + m];
          work[x + 1][y + 1] = v;
        }
      }
      for (int x = 0; x < nx; ++x) {
        const float *col = work[x + 1] + 1;
        for (int y = 0; y < ny; ++y) {
          const int lo = std::max(-ty, -y), hi = std::min(uy, ny - 1 - y);
          float v = 0.0f;
          for (int m = lo; m <= hi; ++m)
            v += ky[m + ty] * col[y + m];
          // Results collect in a separate column because the rows below still read the unsmoothed
          // values from col.
          column[y + 1] = v;
          // Rounded to whole numbers here, so the z pass works on rounded x-y results.
          s[x + static_cast<size_t>(nx) * y] = static_cast<short>(static_cast<int>(std::floor(v + 0.5f)));
        }
        for (int y = 0; y < ny; ++y)
          work[x + 1][y + 1] = column[y + 1];
      }
    }
    if (kz) {
      // Handles one image row at a time: the smoothed values for all slices go to zbuffer first,
      // since writing them at once would feed them into the sums of neighbouring slices.
      for (int y = 0; y < ny; ++y) {
        for (int x = 0; x < nx; ++x) {
          const size_t idx = static_cast<size_t>(x) + static_cast<size_t>(nx) * y;
          for (int k = 0; k < nz; ++k) {
            const int lo = std::max(-tz, -k), hi = std::min(uz, nz - 1 - k);
            float v = 0.0f;
            for (int m = lo; m <= hi; ++m)
              v += kz[m + tz] * slices[k + m][idx];
            // Slices closer than hz to an end lose taps, and edge, indexed by the distance to that
            // end, scales them. With nz = 10 and hz = 2, slices 0 and 9 use edge[0], and 1 and 8
            // use edge[1]. In a thin stack both factors can apply to one slice.
            if (static_cast<float>(k) < hz)
              v *= edge[k];
            if (static_cast<float>(nz - 1 - k) < hz)
              v *= edge[nz - 1 - k];
            zbuffer[static_cast<size_t>(x) * nz + k] = v;
          }
        }
        for (int x = 0; x < nx; ++x) {
          const size_t idx = static_cast<size_t>(x) + static_cast<size_t>(nx) * y;
          for (int k = 0; k < nz; ++k)
            slices[k][idx] = static_cast<short>(
                static_cast<int>(std::floor(zbuffer[static_cast<size_t>(x) * nz + k] + 0.5f)));
        }
      }
    }
  } catch (...) {
    // The column is raw memory without an owner object, so it is released here before the
    // exception travels on.
    free_vector(column, 1, ny);
    throw;
  }
  free_vector(column, 1, ny);
}

float MathUtils::NN(FloatPoint p, short *volume, int nx, int ny, int nz) {
  return NearestT(p, ShortGrid{volume, nx, ny, nz});
}
float MathUtils::NN(FloatPoint p, float *volume, int nx, int ny, int nz) {
  return NearestT(p, FloatGrid{volume, nx, ny, nz});
}
float MathUtils::NN(FloatPoint p, short **slices, int nx, int ny, int nz) {
  return NearestT(p, SliceGrid{slices, nx, ny, nz});
}

float MathUtils::TriLinear(FloatPoint p, short *volume, int nx, int ny, int nz, float outside) {
  return utilities::detail::SampleTriLinear(ShortGrid{volume, nx, ny, nz}, p.x, p.y, p.z, outside);
}
float MathUtils::TriLinear(FloatPoint p, float *volume, int nx, int ny, int nz, float outside) {
  return utilities::detail::SampleTriLinear(FloatGrid{volume, nx, ny, nz}, p.x, p.y, p.z, outside);
}
float MathUtils::TriLinear(FloatPoint p, short **slices, int nx, int ny, int nz, float outside) {
  return utilities::detail::SampleTriLinear(SliceGrid{slices, nx, ny, nz}, p.x, p.y, p.z, outside);
}

float MathUtils::TriCubic(FloatPoint p, short *volume, int nx, int ny, int nz) {
  return utilities::detail::SampleTriCubic(ShortGrid{volume, nx, ny, nz}, p.x, p.y, p.z);
}
float MathUtils::TriCubic(FloatPoint p, float *volume, int nx, int ny, int nz) {
  return utilities::detail::SampleTriCubic(FloatGrid{volume, nx, ny, nz}, p.x, p.y, p.z);
}
float MathUtils::TriCubic(FloatPoint p, short **slices, int nx, int ny, int nz) {
  return utilities::detail::SampleTriCubic(SliceGrid{slices, nx, ny, nz}, p.x, p.y, p.z);
}

void MathUtils::FillCatmullRomFactors(float *w, float t) { utilities::detail::CatmullRomWeights(t, w); }
