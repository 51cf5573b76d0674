#include "utilities/geometry/TInterpolator.h"

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"
#include "platform/rtl/Exception.h"

#include <cmath>
#include <limits>

namespace {

const char *const kDoubleNull = "<TInterpolator::TDoubleArray3D::operator()>:\tThe array is NULL.";
const char *const kShortNull = "<TInterpolator::TShortArray3D::operator()>:\tThe array is NULL.";

inline int64_t Offset(int x, int y, int z, int nx, int ny) {
  return x + static_cast<int64_t>(nx) * (y + static_cast<int64_t>(ny) * z);
}

// Base voxel by truncation toward zero and the fraction left over; false for
// NaN and for coordinates too far out to name a voxel.
inline bool Split(double v, int &i, double &d) {
  if (!(std::fabs(v) < 1073741824.0)) // 2^30: leaves room for i + 2
    return false;
  i = static_cast<int>(v);
  d = v - i;
  return true;
}

// What a point whose base voxel cannot be formed yields: NaN spreads as it
// would through the fractions, any other such point lies outside (0).
inline double Unsplittable(double x, double y, double z) {
  return std::isnan(x) || std::isnan(y) || std::isnan(z) ? std::numeric_limits<double>::quiet_NaN() : 0.0;
}

template <class Array>
double TriLinearT(double x, double y, double z, const Array &a, int nx, int ny, int nz) {
  int ix, iy, iz;
  double dx, dy, dz;
  if (!Split(x, ix, dx) || !Split(y, iy, dy) || !Split(z, iz, dz))
    return Unsplittable(x, y, z);
  double d[2][2][2]; // [c][b][a]: z, y, x corner
  const bool inside = ix >= 0 && ix + 1 < nx && iy >= 0 && iy + 1 < ny && iz >= 0 && iz + 1 < nz;
  for (int c = 0; c < 2; ++c)
    for (int b = 0; b < 2; ++b)
      for (int e = 0; e < 2; ++e) {
        const int px = ix + e, py = iy + b, pz = iz + c;
        d[c][b][e] = inside || !TInterpolator::IsOutOfRange(px, nx, py, ny, pz, nz) ? a(px, py, pz) : 0.0;
      }
  double dxy[2];
  for (int c = 0; c < 2; ++c) {
    const double d0 = TInterpolator::GetLinearInterpolation(dx, d[c][0][0], d[c][0][1]);
    const double d1 = TInterpolator::GetLinearInterpolation(dx, d[c][1][0], d[c][1][1]);
    dxy[c] = TInterpolator::GetLinearInterpolation(dy, d0, d1);
  }
  return TInterpolator::GetLinearInterpolation(dz, dxy[0], dxy[1]);
}

} // namespace

template <class T>
double TInterpolator::TriCubicT(double x, double y, double z, const T *data, int nx, int ny, int nz,
                                const char *nullText) {
  int ix, iy, iz;
  double dx, dy, dz;
  if (!Split(x, ix, dx) || !Split(y, iy, dy) || !Split(z, iz, dz))
    return Unsplittable(x, y, z);
  if (ix < 0 || ix >= nx || iy < 0 || iy >= ny || iz < 0 || iz >= nz)
    return 0.0;
  if (!TInterpolator::IsAllInsideRange(ix - 1, ix + 2, nx, iy - 1, iy + 2, ny, iz - 1, iz + 2, nz))
    return TriLinear(x, y, z, data, nx, ny, nz);
  if (!data)
    throw plat::Exception(nullText);
  double cx[4], cy[4], cz[4];
  TInterpolator::FillCMParameters(dx, cx);
  TInterpolator::FillCMParameters(dy, cy);
  TInterpolator::FillCMParameters(dz, cz);
  double result = 0.0;
  for (int k = 0; k < 4; ++k) {
    double slice = 0.0;
    for (int j = 0; j < 4; ++j) {
      const T *row = data + Offset(ix - 1, iy - 1 + j, iz - 1 + k, nx, ny);
      const double r = cx[0] * static_cast<double>(row[0]) + cx[1] * static_cast<double>(row[1]) +
                       cx[2] * static_cast<double>(row[2]) + cx[3] * static_cast<double>(row[3]);
      slice += cy[j] * r;
    }
    result += cz[k] * slice;
  }
  return result;
}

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

void TInterpolator::FillCMParameters(const double &t, double *w) {
  const double t2 = GetSquared(t), t3 = GetCubed(t);
  w[0] = -0.5 * t3 + t2 - 0.5 * t;
  w[1] = 1.5 * t3 - 2.5 * t2 + 1.0;
  w[2] = -1.5 * t3 + 2.0 * t2 + 0.5 * t;
  w[3] = 0.5 * t3 - 0.5 * t2;
}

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
  return TriLinearT(x, y, z, TDoubleArray3D(data, nx, ny, nz), nx, ny, nz);
}

double TInterpolator::TriLinear(double x, double y, double z, const short *data, int nx, int ny, int nz) {
  return TriLinearT(x, y, z, TShortArray3D(data, nx, ny, nz), nx, ny, nz);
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
