/*
 * Smooths a volume in place with separate Gaussian passes along x, y and z, for double or 16-bit
 * voxels. Process hands over to ProcessT, which checks the axes in use, turns widths and voxel
 * sizes into kernels and picks the 1D, 2D or 3D pass; the 3D pass runs the 2D one first and then
 * works across slices. Sums are taken in double in scratch buffers, so a pass never reads a voxel
 * it has already overwritten. Dimensions, resolutions and widths must be set before Process, since
 * they are read only then.
 */
#include "utilities/geometry/TGaussianSmoothDomain.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// 2 * sqrt(2 * 0.69315): the FWHH of a unit Gaussian with ln 2 rounded to
// five digits, which every stored smoothing result was made with.
constexpr double kFwhhPerSigma = 2.3548248342498854;
constexpr double kPi = 3.141592653589793;

// One axis of the kernel in voxels: half taps on either side of the centre, and the Gaussian's
// sigma.
struct Axis {
  int half = 0;
  double sigma = 0.0;
};

// Zero, negative, infinite and NaN sizes all fail here, so the divisions in MakeAxis get positive
// finite operands.
bool UsableAxis(double width, double resolution, int dim) {
  return std::isfinite(width) && width > 0.0 && std::isfinite(resolution) && resolution > 0.0 && dim >= 1;
}

// Half size (three FWHH in voxels, rounded half up) and sigma in voxels;
// false when the kernel could not be held.
bool MakeAxis(double width, double resolution, Axis &axis) {
  // A width of 4 mm on 2 mm voxels gives floor(6.5) = 6 taps on either side and a sigma of about
  // 0.85 voxels.
  const double half = std::floor(3.0 * width / resolution + 0.5);
  // The limit keeps 2 * half + 1 within int; written as a negated test, it also refuses a quotient
  // that overflowed to infinity.
  if (!(half <= INT_MAX / 4))
    return false;
  axis.half = static_cast<int>(half);
  axis.sigma = width / (resolution * kFwhhPerSigma);
  return true;
}

inline double ToDouble(double v) { return v; }
inline double ToDouble(short v) { return static_cast<double>(v); }

inline void Store(double &dst, double v) { dst = v; }
// Half up, saturating at the ends of the 16-bit range.
inline void Store(short &dst, double v) {
  // The range is tested before the cast, because converting a double that does not fit a short is
  // undefined. 2.5 is stored as 3 and -2.5 as -2; NaN fails both range tests and r == r, and is
  // stored as 0.
  const double r = std::floor(v + 0.5);
  if (r >= 32767.0)
    dst = 32767;
  else if (r <= -32768.0)
    dst = -32768;
  else if (r == r)
    dst = static_cast<short>(r);
  else
    dst = 0;
}

// acc[x] += sum over in-range offsets of kernel[i] * in[x + i], offsets in
// ascending order so every value is the same sum as taken one by one.
void AccumulateLine(double *acc, const double *in, int n, int half, const double *kernel) {
  // Offsets beyond n - 1 cannot hit a voxel of the line, so a wide kernel costs no more than the
  // line is long. The kernel is still indexed from its own centre at half, not from reach.
  const int reach = std::min(half, n - 1);
  for (int i = -reach; i <= reach; ++i) {
    const double k = kernel[half + i];
    // These bounds keep x + i inside the line without a test per voxel: for n = 5 and i = -2, x
    // runs from 2 to 4 and reads voxels 0 to 2.
    const int lo = std::max(0, -i);
    const int hi = std::min(n, n - i);
    const double *src = in + i;
    for (int x = lo; x < hi; ++x)
      acc[x] += k * src[x];
  }
}

} // namespace

// Resets the mode, widths and resolutions but leaves the dimensions as they are.
void TGaussianSmoothDomain::Build() {
  dimState = dim2D;
  widthX = widthY = widthZ = 1.0;
  resolutionX = resolutionY = resolutionZ = 1.0;
}

void TGaussianSmoothDomain::SetDimensions(const int &nx, const int &ny, const int &nz) {
  dimX = nx;
  dimY = ny;
  dimZ = nz;
}

void TGaussianSmoothDomain::SetResolutions(const double &x, const double &y, const double &z) {
  resolutionX = x;
  resolutionY = y;
  resolutionZ = z;
}

void TGaussianSmoothDomain::SetWidths(const double &x, const double &y, const double &z) {
  widthX = x;
  widthY = y;
  widthZ = z;
}

// Samples the Gaussian density at whole voxel offsets, with the centre tap at index half; length
// is expected to be 2 * half + 1, and a shorter one cuts off the upper taps.
std::unique_ptr<double[]> TGaussianSmoothDomain::GetNormalizedKernels(const int &length, const int &half,
                                                                      const double &sigma) {
  auto kernel = std::make_unique<double[]>(static_cast<size_t>(std::max(length, 0)));
  const double s2 = sigma * sigma;
  const double norm = std::sqrt(2.0 * kPi * s2);
  // One factor is made double before multiplying, since i * i could overflow int for a large half.
  for (int i = -half; i <= half && half + i < length; ++i)
    kernel[half + i] = std::exp(-static_cast<double>(i) * i / (2.0 * s2)) / norm;
  return kernel;
}

// f[l] makes up for the taps lost when only l voxels remain before a border: it is 1 / (1 - sum of
// taps l + 1 to half). With width and voxel size both 1, half is 3, the first tap off centre is
// about 0.0587, and f[0] is about 1.062.
std::unique_ptr<double[]> TGaussianSmoothDomain::GetFractionalSums(const int &count, const int &half,
                                                                   const double *kernel) {
  auto f = std::make_unique<double[]>(static_cast<size_t>(std::max(count, 0)));
  for (int l = 0; l < half && l < count; ++l) {
    double tail = 0.0;
    // The centre tap is taken to be at index count, so count must equal the kernel's half size, as
    // it does in ProcessT's call.
    for (int k = l + 1; k <= half; ++k)
      tail += kernel[count + k];
    f[l] = 1.0 / (1.0 - tail);
  }
  return f;
}

template <class T>
void TGaussianSmoothDomain::Smooth1D(T *data, const double &half, const double *kernel) const {
  const int nx = dimX;
  if (nx < 1)
    return;
  // The line is copied first, because each result needs neighbours that would otherwise already be
  // smoothed.
  std::vector<double> in(nx), acc(nx, 0.0);
  for (int x = 0; x < nx; ++x)
    in[x] = ToDouble(data[x]);
  AccumulateLine(acc.data(), in.data(), nx, static_cast<int>(half), kernel);
  for (int x = 0; x < nx; ++x)
    Store(data[x], acc[x]);
}

template <class T>
void TGaussianSmoothDomain::Smooth2D(T *data, const double &halfX, const double &halfY, const double *kernelX,
                                     const double *kernelY) const {
  // Each slice is smoothed on its own. The x pass fills plane and the y pass reads only plane, so
  // the slice can be overwritten row by row. Neighbours outside the slice add nothing and no
  // rescaling follows, unlike across slices in Smooth3D.
  const int nx = dimX, ny = dimY, nz = dimZ;
  if (nx < 1 || ny < 1 || nz < 1)
    return;
  const int hx = static_cast<int>(halfX), hy = static_cast<int>(halfY);
  const size_t planeSize = static_cast<size_t>(nx) * ny;
  std::vector<double> plane(planeSize), row(nx), acc(nx);
  const int reachY = std::min(hy, ny - 1);
  for (int z = 0; z < nz; ++z) {
    T *slice = data + z * planeSize;
    for (int y = 0; y < ny; ++y) {
      const T *src = slice + static_cast<size_t>(y) * nx;
      for (int x = 0; x < nx; ++x)
        row[x] = ToDouble(src[x]);
      double *out = plane.data() + static_cast<size_t>(y) * nx;
      std::fill(out, out + nx, 0.0);
      AccumulateLine(out, row.data(), nx, hx, kernelX);
    }
    for (int y = 0; y < ny; ++y) {
      std::fill(acc.begin(), acc.end(), 0.0);
      for (int i = -reachY; i <= reachY; ++i) {
        const int yy = y + i;
        if (yy < 0 || yy >= ny)
          continue;
        const double k = kernelY[hy + i];
        const double *src = plane.data() + static_cast<size_t>(yy) * nx;
        for (int x = 0; x < nx; ++x)
          acc[x] += k * src[x];
      }
      T *dst = slice + static_cast<size_t>(y) * nx;
      for (int x = 0; x < nx; ++x)
        Store(dst[x], acc[x]);
    }
  }
}

template <class T>
void TGaussianSmoothDomain::Smooth3D(T *data, const double &halfX, const double &halfY, const double &halfZ,
                                     const double *kernelX, const double *kernelY, const double *kernelZ,
                                     const double *fractionalZ) const {
  // The in-plane result is written back to data before the slice pass reads it, so 16-bit voxels
  // are rounded twice, once after each stage.
  Smooth2D(data, halfX, halfY, kernelX, kernelY);
  const int nx = dimX, ny = dimY, nz = dimZ;
  if (nx < 1 || ny < 1 || nz < 1)
    return;
  const int hz = static_cast<int>(halfZ);
  const int reachZ = std::min(hz, nz - 1);
  const size_t planeSize = static_cast<size_t>(nx) * ny;
  // One row of every slice at a time: the column sums of all its voxels.
  std::vector<double> in(static_cast<size_t>(nz) * nx), acc(static_cast<size_t>(nz) * nx);
  for (int y = 0; y < ny; ++y) {
    // All slices of this row are gathered before any is written back, since every output slice may
    // need unsmoothed neighbours on both sides.
    for (int z = 0; z < nz; ++z) {
      const T *src = data + z * planeSize + static_cast<size_t>(y) * nx;
      double *dst = in.data() + static_cast<size_t>(z) * nx;
      for (int x = 0; x < nx; ++x)
        dst[x] = ToDouble(src[x]);
    }
    for (int z = 0; z < nz; ++z) {
      double *a = acc.data() + static_cast<size_t>(z) * nx;
      std::fill(a, a + nx, 0.0);
      for (int i = -reachZ; i <= reachZ; ++i) {
        const int zz = z + i;
        if (zz < 0 || zz >= nz)
          continue;
        const double k = kernelZ[hz + i];
        const double *src = in.data() + static_cast<size_t>(zz) * nx;
        for (int x = 0; x < nx; ++x)
          a[x] += k * src[x];
      }
      // Taps beyond a border would have fallen outside: rescale for them.
      const int d = nz - 1 - z;
      // The test also keeps d inside fractionalZ, which has hz entries. With 10 slices and hz = 6,
      // slice 8 has d = 1 and uses entry 1; in a thin stack both this factor and the next one can
      // apply to the same slice.
      if (hz > d) {
        const double f = fractionalZ[d];
        for (int x = 0; x < nx; ++x)
          a[x] *= f;
      }
      if (hz > z) {
        const double f = fractionalZ[z];
        for (int x = 0; x < nx; ++x)
          a[x] *= f;
      }
    }
    for (int z = 0; z < nz; ++z) {
      T *dst = data + z * planeSize + static_cast<size_t>(y) * nx;
      const double *a = acc.data() + static_cast<size_t>(z) * nx;
      for (int x = 0; x < nx; ++x)
        Store(dst[x], a[x]);
    }
  }
}

// All checks come before the first write, so an unusable setting leaves the data unchanged without
// a report. Only the axes of the chosen mode are checked: 1D smooths just the first dimX values,
// while 2D also needs dimZ, as the number of slices to go through.
template <class T> void TGaussianSmoothDomain::ProcessT(T *data) const {
  if (dimState != dim1D && dimState != dim2D && dimState != dim3D)
    return;
  if (!UsableAxis(widthX, resolutionX, dimX))
    return;
  if (dimState != dim1D && (!UsableAxis(widthY, resolutionY, dimY) || dimZ < 1))
    return;
  if (dimState == dim3D && !UsableAxis(widthZ, resolutionZ, dimZ))
    return;
  Axis ax, ay, az;
  if (!MakeAxis(widthX, resolutionX, ax))
    return;
  if (dimState != dim1D && !MakeAxis(widthY, resolutionY, ay))
    return;
  if (dimState == dim3D && !MakeAxis(widthZ, resolutionZ, az))
    return;
  const auto kx = GetNormalizedKernels(2 * ax.half + 1, ax.half, ax.sigma);
  if (dimState == dim1D) {
    Smooth1D(data, ax.half, kx.get());
    return;
  }
  const auto ky = GetNormalizedKernels(2 * ay.half + 1, ay.half, ay.sigma);
  if (dimState == dim2D) {
    Smooth2D(data, ax.half, ay.half, kx.get(), ky.get());
    return;
  }
  const auto kz = GetNormalizedKernels(2 * az.half + 1, az.half, az.sigma);
  // Passing half as the count as well puts the centre tap where GetFractionalSums looks for it.
  const auto fz = GetFractionalSums(az.half, az.half, kz.get());
  Smooth3D(data, ax.half, ay.half, az.half, kx.get(), ky.get(), kz.get(), fz.get());
}

void TGaussianSmoothDomain::Process(double *data) const { ProcessT(data); }
void TGaussianSmoothDomain::Process(short *data) const { ProcessT(data); }

// The template bodies are in this source file, so these instantiations let other sources link to
// the passes for double and short.
template void TGaussianSmoothDomain::Smooth1D<double>(double *, const double &, const double *) const;
template void TGaussianSmoothDomain::Smooth1D<short>(short *, const double &, const double *) const;
template void TGaussianSmoothDomain::Smooth2D<double>(double *, const double &, const double &,
                                                      const double *, const double *) const;
template void TGaussianSmoothDomain::Smooth2D<short>(short *, const double &, const double &, const double *,
                                                     const double *) const;
template void TGaussianSmoothDomain::Smooth3D<double>(double *, const double &, const double &,
                                                      const double &, const double *, const double *,
                                                      const double *, const double *) const;
template void TGaussianSmoothDomain::Smooth3D<short>(short *, const double &, const double &, const double &,
                                                     const double *, const double *, const double *,
                                                     const double *) const;
