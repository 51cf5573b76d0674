#pragma once
// Samples a volume of doubles or 16-bit values at a point in voxel
// coordinates: tri-linear over the 2x2x2 voxels around it, or tri-cubic
// (Catmull-Rom) over the 4x4x4 voxels around it. Voxel (x, y, z) is element
// x + nx * (y + ny * z). The base voxel is the coordinate truncated toward
// zero, so x = -0.5 gives voxel 0 and the fraction -0.5.

#include <cstdint>

class TMatrixD;
class TVectorD;

class TInterpolator {
public:
  // Read-only views of a volume; reading through a null pointer throws
  // plat::Exception "<TInterpolator::TDoubleArray3D::operator()>:\tThe array is NULL."
  // (TShortArray3D for 16-bit data).
  class TDoubleArray3D {
  public:
    TDoubleArray3D(const double *data, int nx, int ny, int nz) : data(data), nx(nx), ny(ny), nz(nz) {}
    double operator()(int x, int y, int z) const;

  private:
    const double *data;
    int nx, ny, nz;
  };
  class TShortArray3D {
  public:
    TShortArray3D(const short *data, int nx, int ny, int nz) : data(data), nx(nx), ny(ny), nz(nz) {}
    double operator()(int x, int y, int z) const;

  private:
    const short *data;
    int nx, ny, nz;
  };

  static double GetSquared(const double &v) { return v * v; }
  static double GetCubed(const double &v) { return v * v * v; }
  // a + (b - a) * t: the fraction comes first.
  static double GetLinearInterpolation(const double &t, const double &a, const double &b) {
    return a + (b - a) * t;
  }
  // Catmull-Rom weights of the samples at offsets -1, 0, +1, +2.
  static void FillCMParameters(const double &t, double *w);
  static bool IsAllInsideRange(const int &xLow, const int &xHigh, const int &nx, const int &yLow,
                               const int &yHigh, const int &ny, const int &zLow, const int &zHigh,
                               const int &nz);
  static bool IsOutOfRange(const int &x, const int &nx, const int &y, const int &ny, const int &z,
                           const int &nz);

  // Corners outside the volume count 0.
  static double GetTriLinearInterpolation(const TMatrixD &point, double const *&data, int nx, int ny, int nz);
  static double GetTriLinearInterpolation(const TVectorD &point, double const *&data, int nx, int ny, int nz);
  static double GetTriLinearInterpolation(const TMatrixD &point, short const *&data, int nx, int ny, int nz);
  static double GetTriLinearInterpolation(const TVectorD &point, short const *&data, int nx, int ny, int nz);

  // 0 when the base voxel lies outside; where the 4x4x4 neighbourhood does
  // not lie wholly inside, the tri-linear value (the array is never read
  // outside its bounds).
  static double GetTriCubicInterpolation(const TMatrixD &point, double const *&data, int nx, int ny, int nz);
  static double GetTriCubicInterpolation(const TVectorD &point, double const *&data, int nx, int ny, int nz);
  static double GetTriCubicInterpolation(const TMatrixD &point, short const *&data, int nx, int ny, int nz);
  static double GetTriCubicInterpolation(const TVectorD &point, short const *&data, int nx, int ny, int nz);

private:
  template <class T>
  static double TriCubicT(double x, double y, double z, const T *data, int nx, int ny, int nz,
                          const char *nullText);
  static double TriLinear(double x, double y, double z, const double *data, int nx, int ny, int nz);
  static double TriLinear(double x, double y, double z, const short *data, int nx, int ny, int nz);
  static double TriCubic(double x, double y, double z, const double *data, int nx, int ny, int nz);
  static double TriCubic(double x, double y, double z, const short *data, int nx, int ny, int nz);
};
