// Resampling of double-valued volumes in place by one-dimensional shear
// passes, flips and the y-direction deformation.

#include "plugins/aligner/TCoregUtils.h"

#include "parameters/TCoregAttrib.h"
#include "pixstore/TImageVolume.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/aligner/TCoregTransformation.h"
#include "plugins/aligner/detail/CoregState.h"
#include "utilities/geometry/InterpKernels.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

using aligner::detail::CoregLock;
using aligner::detail::EScratch;
using aligner::detail::Scratch;

namespace {

// The buffer length of a pass: the line itself, or for the Fourier kernel a
// power of two with room for half the largest displacement.
int PassLength(TCoregUtils::ShiftFunction shift, int n, double largest) {
  if (shift != &TCoregUtils::ShiftFourier)
    return n;
  // Beyond a few line lengths every line has left its buffer anyway; the
  // bound keeps the length an int of sensible size.
  const double room = std::fmin(std::trunc(0.5 * largest), 8.0 * n);
  return TCoregUtils::GetSmallestInPowerOf2(static_cast<int>(room) + n);
}

// Whether a pass displaces any line by at least the smallest shear.
bool PassRuns(double largest) { return !(largest < TCoregAttrib::GetInstance()->GetMinShear()); }

// Two line buffers of m doubles, zero-filled.
void PassLines(int m, double *&first, double *&second) {
  first = Scratch(EScratch::eLine1, static_cast<size_t>(m));
  second = Scratch(EScratch::eLine2, static_cast<size_t>(m));
  std::fill(first, first + m, 0.0);
  std::fill(second, second + m, 0.0);
}

// The passes read and write the double slices only.
void RequireDouble(const TImageVolume &v, const char *operation) {
  if (!v.HasDoubleData())
    throw plat::Exception(std::string("TCoregUtils::") + operation +
                          " : Need access to double vector in TImageVolume.");
}

} // namespace

void TCoregUtils::UpdateShiftFunction() {
  switch (TCoregAttrib::GetInstance()->GetInterpolationMethod()) {
  case 0:
    Shift = &TCoregUtils::ShiftLinear;
    break;
  case 1:
    Shift = static_cast<ShiftFunction>(&TCoregUtils::ShiftCubic);
    break;
  case 2:
    Shift = &TCoregUtils::ShiftQuintic;
    break;
  case 3:
    Shift = static_cast<ShiftFunction>(&TCoregUtils::ShiftHeptic);
    break;
  case 4:
    Shift = &TCoregUtils::ShiftFourier;
    break;
  case 5:
    Shift = &TCoregUtils::ShiftNrNgbr;
    break;
  default:
    throw plat::Exception("Unknown interpolation method specified.");
  }
}

void TCoregUtils::UpdateScaleFunction() {
  switch (TCoregAttrib::GetInstance()->GetScaleMethod()) {
  case 0:
    Scale = &TCoregUtils::ScaleLinear;
    break;
  case 1:
    Scale = &TCoregUtils::ScaleCubic;
    break;
  case 2:
    Scale = &TCoregUtils::ScaleQuintic;
    break;
  case 3:
    Scale = &TCoregUtils::ScaleHeptic;
    break;
  default:
    throw plat::Exception("Unknown scale method specified.");
  }
}

void TCoregUtils::Transform(const TImageVolume &source, TImageVolume &target, const TCoregTransformation &t) {
  std::lock_guard<std::recursive_mutex> guard(CoregLock());
  UpdateShiftFunction();
  UpdateScaleFunction();
  const T4ShearD S = GetTransformationShear(source, target, t);
  Shear(target, S);
}

void TCoregUtils::RigidBodyTransform(const TImageVolume &source, TImageVolume &target,
                                     const TCoregTransformation &t) {
  Transform(source, target, t);
}

void TCoregUtils::Shear(TImageVolume &v, const T4ShearD &s) {
  if (!s.IsGood())
    return;
  RequireDouble(v, "Shear");
  int nx, ny, nz;
  v.GetPaddedNs(nx, ny, nz);
  if (!v.IsWithinBounds(0, 0, 0) && !v.IsWithinBounds(nx - 1, ny - 1, nz - 1))
    throw plat::Exception("TCoregUtils::Shear() : Indexes are out of bounds.");
  if (s.IsFlippedAlong(0, 1))
    FlipXY(v, nx, ny, nz);
  else if (s.IsFlippedAlong(1, 2))
    FlipYZ(v, nx, ny, nz);
  else if (s.IsFlippedAlong(0, 2))
    FlipZX(v, nx, ny, nz);
  for (int i = 0; i < 4; ++i) {
    const int a = s.GetAxis(i);
    const int j1 = a == 0 ? 1 : 0, j2 = a == 2 ? 1 : 2;
    const double c1 = s.GetRotScale(i, j1), c2 = s.GetRotScale(i, j2), t = s.GetShift(i);
    if (a == 0)
      ShearX(v, nx, ny, nz, c1, c2, t);
    else if (a == 1)
      ShearY(v, nx, ny, nz, c1, c2, t);
    else if (a == 2)
      ShearZ(v, nx, ny, nz, c1, c2, t);
  }
}

void TCoregUtils::ShearX(TImageVolume &v, const int &nx, const int &ny, const int &nz, const double &a,
                         const double &b, const double &t) {
  const double cy = (ny - 1) * 0.5, cz = (nz - 1) * 0.5;
  const double largest = std::fabs(t) + std::fabs(a) * cy + std::fabs(b) * cz;
  if (!PassRuns(largest) || nx <= 0)
    return;
  RequireDouble(v, "ShearX");
  const ShiftFunction shift = Shift.load();
  const int m = PassLength(shift, nx, largest);
  double *first, *second;
  PassLines(m, first, second);
  const size_t bytes = static_cast<size_t>(nx) * sizeof(double);
  const int pairs = ny - ny % 2;
  for (int z = 0; z < nz; ++z) {
    const double zs = (z - cz) * b + t;
    for (int y = 0; y < pairs; y += 2) {
      double *row0 = &v.GetFastDValue(nx * y, z), *row1 = &v.GetFastDValue(nx * (y + 1), z);
      std::memcpy(first, row0, bytes);
      std::memcpy(second, row1, bytes);
      const double s = (y - cy) * a + zs;
      shift(nx, m, s, first, s + a, second);
      std::memcpy(row0, first, bytes);
      std::memcpy(row1, second, bytes);
    }
    if (ny % 2) {
      double *row = &v.GetFastDValue(nx * (ny - 1), z);
      std::memcpy(first, row, bytes);
      const double s = (ny - 1 - cy) * a + zs;
      shift(nx, m, s, first, 0.0, nullptr);
      std::memcpy(row, first, bytes);
    }
  }
}

namespace {

// Columns gathered at once: each cache line of the plane is read and written
// once per block instead of once per pair.
constexpr int kBlock = 8;

// Shifts the nx lines of n samples that cross rows of voxels, sample k of
// line x being row(k)[x], line x by (x - cx) a + offset. Lines go through
// the kernel in pairs of columns, the last one alone when nx is odd.
template <class Row>
void ShearAcross(Row row, int nx, int n, int m, double cx, double a, double offset,
                 TCoregUtils::ShiftFunction shift, double *lines) {
  for (int x0 = 0; x0 < nx; x0 += kBlock) {
    const int w = std::min(kBlock, nx - x0);
    for (int k = 0; k < n; ++k) {
      const double *p = row(k) + x0;
      for (int b = 0; b < w; ++b)
        lines[static_cast<size_t>(b) * m + k] = p[b];
    }
    for (int b = 0; b < w; b += 2) {
      const double s = (x0 + b - cx) * a + offset;
      double *line = lines + static_cast<size_t>(b) * m;
      if (b + 1 < w)
        shift(n, m, s, line, s + a, line + m);
      else
        shift(n, m, s, line, 0.0, nullptr);
    }
    for (int k = 0; k < n; ++k) {
      double *p = row(k) + x0;
      for (int b = 0; b < w; ++b)
        p[b] = lines[static_cast<size_t>(b) * m + k];
    }
  }
}

double *BlockLines(int m) {
  const size_t n = static_cast<size_t>(kBlock) * m;
  double *lines = Scratch(EScratch::eLine1, n);
  std::fill(lines, lines + n, 0.0);
  return lines;
}

} // namespace

void TCoregUtils::ShearY(TImageVolume &v, const int &nx, const int &ny, const int &nz, const double &a,
                         const double &b, const double &t) {
  const double cx = (nx - 1) * 0.5, cz = (nz - 1) * 0.5;
  const double largest = std::fabs(t) + std::fabs(a) * cx + std::fabs(b) * cz;
  if (!PassRuns(largest) || ny <= 0)
    return;
  RequireDouble(v, "ShearY");
  const ShiftFunction shift = Shift.load();
  const int m = PassLength(shift, ny, largest);
  double *lines = BlockLines(m);
  for (int z = 0; z < nz; ++z) {
    double *slice = &v.GetFastDValue(0, z);
    ShearAcross([slice, nx](int k) { return slice + static_cast<size_t>(k) * nx; }, nx, ny, m, cx, a,
                (z - cz) * b + t, shift, lines);
  }
}

void TCoregUtils::ShearZ(TImageVolume &v, const int &nx, const int &ny, const int &nz, const double &a,
                         const double &b, const double &t) {
  const double cx = (nx - 1) * 0.5, cy = (ny - 1) * 0.5;
  const double largest = std::fabs(t) + std::fabs(a) * cx + std::fabs(b) * cy;
  if (!PassRuns(largest) || nz <= 0)
    return;
  RequireDouble(v, "ShearZ");
  const ShiftFunction shift = Shift.load();
  const int m = PassLength(shift, nz, largest);
  double *lines = BlockLines(m);
  for (int y = 0; y < ny; ++y) {
    const int row = nx * y;
    ShearAcross([&v, row](int k) { return &v.GetFastDValue(row, k); }, nx, nz, m, cx, a, (y - cy) * b + t,
                shift, lines);
  }
}

void TCoregUtils::FlipXY(TImageVolume &v, const int &nx, const int &ny, const int &nz) {
  RequireDouble(v, "FlipXY");
  for (int z = 0; z < nz; ++z) {
    double *slice = &v.GetFastDValue(0, z);
    // The slice read backwards is the slice turned about its centre.
    std::reverse(slice, slice + static_cast<size_t>(nx) * ny);
  }
}

void TCoregUtils::FlipYZ(TImageVolume &v, const int &nx, const int &ny, const int &nz) {
  RequireDouble(v, "FlipYZ");
  // Plane z takes plane nz-1-z with its rows in reverse order.
  for (int z = 0; z < (nz + 1) / 2; ++z) {
    const int w = nz - 1 - z;
    for (int y = 0; y < ny; ++y) {
      const int yw = ny - 1 - y;
      if (z == w && y >= yw)
        break;
      double *a = &v.GetFastDValue(nx * y, z), *b = &v.GetFastDValue(nx * yw, w);
      std::swap_ranges(a, a + nx, b);
    }
  }
}

void TCoregUtils::FlipZX(TImageVolume &v, const int &nx, const int &ny, const int &nz) {
  RequireDouble(v, "FlipZX");
  // Plane z takes plane nz-1-z with every row reversed.
  for (int z = 0; z < (nz + 1) / 2; ++z) {
    const int w = nz - 1 - z;
    for (int y = 0; y < ny; ++y) {
      double *a = &v.GetFastDValue(nx * y, z), *b = &v.GetFastDValue(nx * y, w);
      if (z == w) {
        std::reverse(a, a + nx);
        continue;
      }
      std::reverse(a, a + nx);
      std::reverse(b, b + nx);
      std::swap_ranges(a, a + nx, b);
    }
  }
}

void TCoregUtils::DeformationTransform(TImageVolume &v, const TCoregTransformation &t) {
  const TVectorD d(8, t.deform, DBL_EPSILON, false);
  if (d.IsZero())
    return;
  int nx, ny, nz;
  v.GetPaddedNs(nx, ny, nz);
  ScaleY(v, nx, ny, nz, t.deform[1]);
  ShearY(v, nx, ny, nz, t.deform[0], t.deform[2], 0.0);
}

void TCoregUtils::ScaleY(TImageVolume &v, const int &nx, const int &ny, const int &nz, const double &s) {
  RequireDouble(v, "ScaleY");
  if (nx <= 0 || ny <= 0)
    return;
  double *b = Scratch(EScratch::eColumn, static_cast<size_t>(ny));
  const double centre = (ny - 1) * 0.5;
  for (int z = 0; z < nz; ++z) {
    double *slice = &v.GetFastDValue(0, z);
    for (int x = 0; x < nx; ++x) {
      double *col = slice + x;
      for (int y = 0; y < ny; ++y)
        b[y] = col[static_cast<size_t>(y) * nx];
      for (int k = 0; k < ny; ++k) {
        const double c = k - (k - centre) * s;
        double value = 0.0;
        if (c > 1.0 && c < ny - 2) {
          // Cubic convolution with parameter -0.5: it reproduces a ramp, so a
          // stretch by a fraction of a voxel moves the content by that
          // fraction (with -1 a small displacement comes out up to twice as
          // large, and eddy-current scalings are estimated at about half).
          const int i = static_cast<int>(c);
          double w[4];
          utilities::detail::CatmullRomWeights(c - i, w);
          value = w[0] * b[i - 1] + w[1] * b[i] + w[2] * b[i + 1] + w[3] * b[i + 2];
        }
        col[static_cast<size_t>(k) * nx] = value;
      }
    }
  }
}

void TCoregUtils::ScaleX(const TImageVolume &source, TImageVolume &target) {
  const double f = source.GetDimX() / (target.GetDimX() * target.GetScaleX());
  if (std::fabs(f - 1.0) < TCoregAttrib::GetInstance()->GetMinScale() || f > 0.0)
    return;
  throw plat::Exception(plat::Format("TCoregUtils::ScaleX(): Invalid scaling factor: %e", f));
}

void TCoregUtils::ScaleY(const TImageVolume &, TImageVolume &) {}

void TCoregUtils::ScaleZ(const TImageVolume &, TImageVolume &) {}
