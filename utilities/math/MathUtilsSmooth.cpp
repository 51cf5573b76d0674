// Spatial smoothing of images and volumes, and sampling of volumes at
// fractional voxel positions.

#include "utilities/math/MathUtils.h"
#include "utilities/math/MathUtilsDetail.h"

#include <algorithm>
#include <cmath>
#include <vector>

using mathutils_detail::ReadPixel;
using mathutils_detail::WritePixel;

namespace {

// Raised where a 0/0 would otherwise hand a NaN to the caller: the same
// failure the process reports for an invalid floating-point operation.
[[noreturn]] void InvalidOperation() { MathUtils::nrerror("Floating point error"); }

std::vector<float> SmoothingKernel(int percent, int h) {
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
template <class T> struct Linear {
  const T *v;
  int nx, ny;
  bool slice(int) const { return true; }
  const T *row(int y, int z) const {
    return v + static_cast<size_t>(nx) * (static_cast<size_t>(y) + static_cast<size_t>(ny) * z);
  }
  float at(int x, int y, int z) const { return row(y, z)[x]; }
};
using LinearShort = Linear<short>;
using LinearFloat = Linear<float>;
struct SliceArray {
  short *const *s;
  int nx, ny;
  bool slice(int z) const { return s[z] != nullptr; }
  const short *row(int y, int z) const { return s[z] + static_cast<size_t>(nx) * y; }
  float at(int x, int y, int z) const { return s[z][static_cast<size_t>(x) + static_cast<size_t>(nx) * y]; }
};

// floor for values well inside the int range, without a library call.
inline int FloorInt(float v) {
  const int i = static_cast<int>(v);
  return (static_cast<float>(i) > v) ? i - 1 : i;
}

template <class V> float NearestT(FloatPoint p, const V &vol, int nx, int ny, int nz) {
  // Rounded in double, so that a float just below a half does not round up.
  const double x = std::floor(static_cast<double>(p.x) + 0.5);
  const double y = std::floor(static_cast<double>(p.y) + 0.5);
  const double z = std::floor(static_cast<double>(p.z) + 0.5);
  if (!(x >= 0.0 && x < nx && y >= 0.0 && y < ny && z >= 0.0 && z < nz))
    return 0.0f;
  const int iz = static_cast<int>(z);
  if (!vol.slice(iz))
    return 0.0f;
  return vol.at(static_cast<int>(x), static_cast<int>(y), iz);
}

template <class V> float TriLinearT(FloatPoint p, const V &vol, int nx, int ny, int nz, float outside) {
  // Beyond one voxel outside every corner is outside.
  if (!(p.x > -1.0f && p.x < static_cast<float>(nx) && p.y > -1.0f && p.y < static_cast<float>(ny) &&
        p.z > -1.0f && p.z < static_cast<float>(nz)))
    return outside;
  const int i = FloorInt(p.x), j = FloorInt(p.y), k = FloorInt(p.z);
  const float fx = p.x - static_cast<float>(i), fy = p.y - static_cast<float>(j), fz = p.z - static_cast<float>(k);
  float c000, c100, c010, c110, c001, c101, c011, c111;
  if (i >= 0 && i + 1 < nx && j >= 0 && j + 1 < ny && k >= 0 && k + 1 < nz && vol.slice(k) && vol.slice(k + 1)) {
    const auto *r00 = vol.row(j, k) + i, *r10 = vol.row(j + 1, k) + i;
    const auto *r01 = vol.row(j, k + 1) + i, *r11 = vol.row(j + 1, k + 1) + i;
    c000 = r00[0];
    c100 = r00[1];
    c010 = r10[0];
    c110 = r10[1];
    c001 = r01[0];
    c101 = r01[1];
    c011 = r11[0];
    c111 = r11[1];
  } else {
    // A corner outside the grid, or in a missing slice, takes the outside value.
    auto corner = [&](int x, int y, int z) {
      if (x < 0 || x >= nx || y < 0 || y >= ny || z < 0 || z >= nz || !vol.slice(z))
        return outside;
      return vol.at(x, y, z);
    };
    c000 = corner(i, j, k);
    c100 = corner(i + 1, j, k);
    c010 = corner(i, j + 1, k);
    c110 = corner(i + 1, j + 1, k);
    c001 = corner(i, j, k + 1);
    c101 = corner(i + 1, j, k + 1);
    c011 = corner(i, j + 1, k + 1);
    c111 = corner(i + 1, j + 1, k + 1);
  }
  const float c00 = c000 + (c100 - c000) * fx;
  const float c10 = c010 + (c110 - c010) * fx;
  const float c01 = c001 + (c101 - c001) * fx;
  const float c11 = c011 + (c111 - c011) * fx;
  const float c0 = c00 + (c10 - c00) * fy;
  const float c1 = c01 + (c11 - c01) * fy;
  return c0 + (c1 - c0) * fz;
}

template <class V> float TriCubicT(FloatPoint p, const V &vol, int nx, int ny, int nz) {
  // Truncation lands inside the grid only for -1 < coordinate < size.
  if (!(p.x > -1.0f && p.x < static_cast<float>(nx) && p.y > -1.0f && p.y < static_cast<float>(ny) &&
        p.z > -1.0f && p.z < static_cast<float>(nz)))
    return 0.0f;
  const int i = static_cast<int>(p.x), j = static_cast<int>(p.y), k = static_cast<int>(p.z);
  if (i == 0 || j == 0 || k == 0 || i >= nx - 2 || j >= ny - 2 || k >= nz - 2)
    return TriLinearT(p, vol, nx, ny, nz, 0.0f);
  for (int z = k - 1; z <= k + 2; ++z)
    if (!vol.slice(z))
      return 0.0f;
  float wx[4], wy[4], wz[4];
  MathUtils::FillCatmullRomFactors(wx, p.x - static_cast<float>(i));
  MathUtils::FillCatmullRomFactors(wy, p.y - static_cast<float>(j));
  MathUtils::FillCatmullRomFactors(wz, p.z - static_cast<float>(k));
  // The sixteen row sums are independent; unrolled, they overlap.
  float sum = 0.0f;
#pragma GCC unroll 4
  for (int c = 0; c < 4; ++c) {
    float sy = 0.0f;
#pragma GCC unroll 4
    for (int b = 0; b < 4; ++b) {
      const auto *r = vol.row(j - 1 + b, k - 1 + c) + (i - 1);
      float sx = 0.0f;
#pragma GCC unroll 4
      for (int a = 0; a < 4; ++a)
        sx += wx[a] * static_cast<float>(r[a]);
      sy += wy[b] * sx;
    }
    sum += wz[c] * sy;
  }
  return sum;
}

template <class P> float FastSmoothT(const P *image, unsigned index, unsigned total, int width, float *mean) {
  const long long w = width;
  const long long offsets[8] = {1, -1, w, w + 1, w - 1, -w, -w - 1, -w + 1};
  float sum = image[index];
  int count = 1;
  for (long long off : offsets) {
    const long long i = static_cast<long long>(index) + off;
    if (i >= 0 && i < static_cast<long long>(total)) {
      sum += image[i];
      ++count;
    }
  }
  *mean = sum / static_cast<float>(count);
  return *mean;
}

template <class P>
void Gauss2DSmoothT(const P *image, int index, int width, int height, float **kernel, int size, float *value) {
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

void MathUtils::GaussSmooth(void *image, int width, int height, int percentX, int percentY, int maxValue,
                            int minValue, bool isByte, int x0, int x1, int y0, int y1) {
  if (width <= 0 || height <= 0)
    return;
  percentX = std::clamp(percentX, 1, 100);
  percentY = std::clamp(percentY, 1, 100);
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

  float **M = GetMatrix(1, width, 1, height);
  // x pass: neighbours outside the image are skipped, weights not restored.
  for (int y = y0; y < y1; ++y) {
    const size_t row = static_cast<size_t>(y) * width;
    for (int x = x0; x < x1; ++x) {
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
          column[y + 1] = v;
          s[x + static_cast<size_t>(nx) * y] = static_cast<short>(static_cast<int>(std::floor(v + 0.5f)));
        }
        for (int y = 0; y < ny; ++y)
          work[x + 1][y + 1] = column[y + 1];
      }
    }
    if (kz) {
      for (int y = 0; y < ny; ++y) {
        for (int x = 0; x < nx; ++x) {
          const size_t idx = static_cast<size_t>(x) + static_cast<size_t>(nx) * y;
          for (int k = 0; k < nz; ++k) {
            const int lo = std::max(-tz, -k), hi = std::min(uz, nz - 1 - k);
            float v = 0.0f;
            for (int m = lo; m <= hi; ++m)
              v += kz[m + tz] * slices[k + m][idx];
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
            slices[k][idx] =
                static_cast<short>(static_cast<int>(std::floor(zbuffer[static_cast<size_t>(x) * nz + k] + 0.5f)));
        }
      }
    }
  } catch (...) {
    free_vector(column, 1, ny);
    throw;
  }
  free_vector(column, 1, ny);
}

float MathUtils::NN(FloatPoint p, short *volume, int nx, int ny, int nz) {
  return NearestT(p, LinearShort{volume, nx, ny}, nx, ny, nz);
}
float MathUtils::NN(FloatPoint p, float *volume, int nx, int ny, int nz) {
  return NearestT(p, LinearFloat{volume, nx, ny}, nx, ny, nz);
}
float MathUtils::NN(FloatPoint p, short **slices, int nx, int ny, int nz) {
  return NearestT(p, SliceArray{slices, nx, ny}, nx, ny, nz);
}

float MathUtils::TriLinear(FloatPoint p, short *volume, int nx, int ny, int nz, float outside) {
  return TriLinearT(p, LinearShort{volume, nx, ny}, nx, ny, nz, outside);
}
float MathUtils::TriLinear(FloatPoint p, float *volume, int nx, int ny, int nz, float outside) {
  return TriLinearT(p, LinearFloat{volume, nx, ny}, nx, ny, nz, outside);
}
float MathUtils::TriLinear(FloatPoint p, short **slices, int nx, int ny, int nz, float outside) {
  return TriLinearT(p, SliceArray{slices, nx, ny}, nx, ny, nz, outside);
}

float MathUtils::TriCubic(FloatPoint p, short *volume, int nx, int ny, int nz) {
  return TriCubicT(p, LinearShort{volume, nx, ny}, nx, ny, nz);
}
float MathUtils::TriCubic(FloatPoint p, float *volume, int nx, int ny, int nz) {
  return TriCubicT(p, LinearFloat{volume, nx, ny}, nx, ny, nz);
}
float MathUtils::TriCubic(FloatPoint p, short **slices, int nx, int ny, int nz) {
  return TriCubicT(p, SliceArray{slices, nx, ny}, nx, ny, nz);
}

void MathUtils::FillCatmullRomFactors(float *w, float t) {
  const double d = t, d2 = d * d, d3 = d2 * d;
  w[0] = static_cast<float>(-0.5 * d3 + d2 - 0.5 * d);
  w[1] = static_cast<float>(1.5 * d3 - 2.5 * d2 + 1.0);
  w[2] = static_cast<float>(-1.5 * d3 + 2.0 * d2 + 0.5 * d);
  w[3] = static_cast<float>(0.5 * d3 - 0.5 * d2);
}
