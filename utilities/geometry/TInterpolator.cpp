/*
 * Samples a volume at fractional voxel coordinates. The point forms unpack three coordinates and
 * forward to TriLinear or TriCubic, whose overloads pick the element type and hand over to one
 * template each. The templates split every coordinate into a base voxel and a fraction, settle the
 * border cases and leave the weighted sum to the kernels in utilities::detail. Tri-cubic sampling
 * falls back on tri-linear near the border. Nothing is kept between calls, and the volume stays
 * the caller's.
 */
#include "utilities/geometry/TInterpolator.h"

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"
#include "platform/rtl/Exception.h"
#include "utilities/geometry/InterpKernels.h"

#include <cmath>
#include <limits>

namespace {

// TriCubicT takes these texts too: it reads rows directly, past the views, and so has to raise
// their message itself.
const char *const kDoubleNull = "<TInterpolator::TDoubleArray3D::operator()>:\tThe array is NULL.";
const char *const kShortNull = "<TInterpolator::TShortArray3D::operator()>:\tThe array is NULL.";

// Widened to 64 bits before each multiplication, so large volumes do not overflow int. With nx = 4
// and ny = 3, voxel (1, 2, 1) is 1 + 4 * (2 + 3 * 1) = 21. Bounds are the caller's concern.
inline int64_t Offset(int x, int y, int z, int nx, int ny) {
  return x + static_cast<int64_t>(nx) * (y + static_cast<int64_t>(ny) * z);
}

// Base voxel by truncation toward zero and the fraction left over; false for
// NaN and for coordinates too far out to name a voxel.
inline bool Split(double v, int &i, double &d) {
  // Negated on purpose: a comparison with NaN is false, so NaN is refused here, while fabs(v) >=
  // limit would let it through to an undefined cast.
  if (!(std::fabs(v) < 1073741824.0)) // 2^30: leaves room for i + 2
    return false;
  i = static_cast<int>(v);
  // The fraction keeps the sign of v: 2.75 gives 2 and 0.75, -1.25 gives -1 and -0.25.
  d = v - i;
  return true;
}

// What a point whose base voxel cannot be formed yields: NaN spreads as it
// would through the fractions, any other such point lies outside (0).
inline double Unsplittable(double x, double y, double z) {
  return std::isnan(x) || std::isnan(y) || std::isnan(z) ? std::numeric_limits<double>::quiet_NaN() : 0.0;
}

// The rows of a non-null array.
template <class T> struct Rows {
  const T *data;
  int nx, ny;
  const T *Row(int x, int y, int z) const { return data + Offset(x, y, z, nx, ny); }
};

// The tri-linear edge rule: corners outside the volume count 0, and a corner
// inside it is read through the view, which refuses a null array.
template <class T, class Array> struct ZeroOutside {
  const T *data;
  Array array;
  int nx, ny, nz;
  // True when both corners on each axis exist: with nx = 4, i = 2 passes and i = 3 does not. Null
  // data is never inside, so a caller that asks here first does not form a row from it.
  bool CellInside(int i, int j, int k) const {
    return data && i >= 0 && i + 1 < nx && j >= 0 && j + 1 < ny && k >= 0 && k + 1 < nz;
  }
  const T *Row(int x, int y, int z) const { return data + Offset(x, y, z, nx, ny); }
  // The range test comes first, so a null array throws only for a corner that lies inside the
  // volume.
  double Edge(int x, int y, int z) const {
    return TInterpolator::IsOutOfRange(x, nx, y, ny, z, nz) ? 0.0 : array(x, y, z);
  }
};

template <class T, class Array>
double TriLinearT(double x, double y, double z, const T *data, const Array &array, int nx, int ny, int nz) {
  int ix, iy, iz;
  double dx, dy, dz;
  // Stops at the first coordinate that fails, leaving later outputs unset; the bases and fractions
  // may be used only when all three succeed.
  if (!Split(x, ix, dx) || !Split(y, iy, dy) || !Split(z, iz, dz))
    return Unsplittable(x, y, z);
  return utilities::detail::TriLinear(ZeroOutside<T, Array>{data, array, nx, ny, nz}, ix, iy, iz, dx, dy, dz);
}

} // namespace

template <class T>
double TInterpolator::TriCubicT(double x, double y, double z, const T *data, int nx, int ny, int nz,
                                const char *nullText) {
  int ix, iy, iz;
  double dx, dy, dz;
  if (!Split(x, ix, dx) || !Split(y, iy, dy) || !Split(z, iz, dz))
    return Unsplittable(x, y, z);
  // Needed ahead of the fallback: a base voxel of -1 still has corner 0 inside, so tri-linear
  // sampling could give a value other than 0. A coordinate of -0.5 passes, as its base is 0.
  if (ix < 0 || ix >= nx || iy < 0 || iy >= ny || iz < 0 || iz >= nz)
    return 0.0;
  // Holds for bases 1 to n - 3 on each axis: with nx = 5, ix may be 1 or 2. An axis shorter than 4
  // voxels makes every point tri-linear.
  if (!TInterpolator::IsAllInsideRange(ix - 1, ix + 2, nx, iy - 1, iy + 2, ny, iz - 1, iz + 2, nz))
    return TriLinear(x, y, z, data, nx, ny, nz);
  // Checked after the range tests, so a point outside yields 0 even for a null array.
  if (!data)
    throw plat::Exception(nullText);
  double cx[4], cy[4], cz[4];
  FillCMParameters(dx, cx);
  FillCMParameters(dy, cy);
  FillCMParameters(dz, cz);
  return utilities::detail::TriCubic(Rows<T>{data, nx, ny}, ix, iy, iz, cx, cy, cz);
}

// Refuses null but does not check the indices; Edge calls IsOutOfRange before it reads.
double TInterpolator::TDoubleArray3D::operator()(int x, int y, int z) const {
  if (!data)
    throw plat::Exception(kDoubleNull);
  return data[Offset(x, y, z, nx, ny)];
}

double TInterpolator::TShortArray3D::operator()(int x, int y, int z) const {
  if (!data)
    throw plat::Exception(kShortNull);
  return static_cast<double>(data[Offset(x, y, z, nx, ny)]);
}

// Needs room for four weights in w. At t = 0.5 they are -0.0625, 0.5625, 0.5625 and -0.0625: they
// add up to 1, and the negative outer ones let a result overshoot the samples.
void TInterpolator::FillCMParameters(const double &t, double *w) {
  utilities::detail::CatmullRomWeights(t, w);
}

// Tests only the low end against 0 and the high end against the size, so it relies on low <= high
// on each axis.
bool TInterpolator::IsAllInsideRange(const int &xLow, const int &xHigh, const int &nx, const int &yLow,
                                     const int &yHigh, const int &ny, const int &zLow, const int &zHigh,
                                     const int &nz) {
  return xLow >= 0 && xHigh < nx && yLow >= 0 && yHigh < ny && zLow >= 0 && zHigh < nz;
}

bool TInterpolator::IsOutOfRange(const int &x, const int &nx, const int &y, const int &ny, const int &z,
                                 const int &nz) {
  return x < 0 || x >= nx || y < 0 || y >= ny || z < 0 || z >= nz;
}

double TInterpolator::TriLinear(double x, double y, double z, const double *data, int nx, int ny, int nz) {
  return TriLinearT(x, y, z, data, TDoubleArray3D(data, nx, ny, nz), nx, ny, nz);
}

double TInterpolator::TriLinear(double x, double y, double z, const short *data, int nx, int ny, int nz) {
  return TriLinearT(x, y, z, data, TShortArray3D(data, nx, ny, nz), nx, ny, nz);
}

double TInterpolator::TriCubic(double x, double y, double z, const double *data, int nx, int ny, int nz) {
  return TriCubicT(x, y, z, data, nx, ny, nz, kDoubleNull);
}

double TInterpolator::TriCubic(double x, double y, double z, const short *data, int nx, int ny, int nz) {
  return TriCubicT(x, y, z, data, nx, ny, nz, kShortNull);
}

// The point forms: rows 0 to 2 of column 0 of a column matrix, or elements 0
// to 2 of a vector.
double TInterpolator::GetTriLinearInterpolation(const TMatrixD &p, double const *&data, int nx, int ny,
                                                int nz) {
  return TriLinear(p(0, 0), p(1, 0), p(2, 0), data, nx, ny, nz);
}

double TInterpolator::GetTriLinearInterpolation(const TVectorD &p, double const *&data, int nx, int ny,
                                                int nz) {
  return TriLinear(p[0], p[1], p[2], data, nx, ny, nz);
}

double TInterpolator::GetTriLinearInterpolation(const TMatrixD &p, short const *&data, int nx, int ny,
                                                int nz) {
  return TriLinear(p(0, 0), p(1, 0), p(2, 0), data, nx, ny, nz);
}

double TInterpolator::GetTriLinearInterpolation(const TVectorD &p, short const *&data, int nx, int ny,
                                                int nz) {
  return TriLinear(p[0], p[1], p[2], data, nx, ny, nz);
}

double TInterpolator::GetTriCubicInterpolation(const TMatrixD &p, double const *&data, int nx, int ny,
                                               int nz) {
  return TriCubic(p(0, 0), p(1, 0), p(2, 0), data, nx, ny, nz);
}

double TInterpolator::GetTriCubicInterpolation(const TVectorD &p, double const *&data, int nx, int ny,
                                               int nz) {
  return TriCubic(p[0], p[1], p[2], data, nx, ny, nz);
}

double TInterpolator::GetTriCubicInterpolation(const TMatrixD &p, short const *&data, int nx, int ny,
                                               int nz) {
  return TriCubic(p(0, 0), p(1, 0), p(2, 0), data, nx, ny, nz);
}

double TInterpolator::GetTriCubicInterpolation(const TVectorD &p, short const *&data, int nx, int ny,
                                               int nz) {
  return TriCubic(p[0], p[1], p[2], data, nx, ny, nz);
}
