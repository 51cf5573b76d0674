// Sampling a volume on pixel planes, the cube of saved square planes and
// single values at millimetre positions.

#include "pixstore/TImageVolume.h"
#include "pixstore/TPixelPlane3D.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/MathUtils.h"
#include "utilities/MessageSink.h"

#include <cmath>
#include <cstring>

namespace {

// The plane's pixel-to-space map, read once so that no pixel allocates:
// position = column 0 * c + column 1 * r + column 3, as the plane computes it.
struct PlaneMap {
  double m[3][4];
  explicit PlaneMap(const TPixelPlane3D &plane) {
    const TMatrixD &mat = plane.GetMatrix();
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

// floor(f + 0.5) of a single-precision coordinate, taken in double; -1 for
// values that are no grid index anyway (negative, huge or not a number).
inline long long RoundIndex(float f) {
  const double v = static_cast<double>(f) + 0.5;
  if (!(v >= 0.0 && v < 2147483647.0))
    return -1;
  return static_cast<long long>(v); // truncation is the floor for v >= 0
}

// Lower grid index of a coordinate: truncation, one lower for negative values.
inline int LowerIndex(double u) { return u < 0.0 ? static_cast<int>(u - 1.0) : static_cast<int>(u); }

void CatmullRom(double t, double w[4]) {
  const double t2 = t * t, t3 = t2 * t;
  w[0] = -0.5 * t3 + t2 - 0.5 * t;
  w[1] = 1.5 * t3 - 2.5 * t2 + 1.0;
  w[2] = -1.5 * t3 + 2.0 * t2 + 0.5 * t;
  w[3] = 0.5 * t3 - 0.5 * t2;
}

// The nearest-neighbour pass of Intersect, also taken for a state this class
// does not know. The reformat viewer drags planes with it, so the per-pixel
// call of the numeric routine is unrolled here into the row loop; it takes
// exactly the voxel MathUtils::NN takes: the single-precision position
// rounded in double, 0 outside the grid or on a missing slice.
void NearestPass(const PlaneMap &map, short *const *slices, int pnx, int pny, int pnz, int nx, int ny,
                 int16_t *out) {
  const auto &m = map.m;
  for (int r = 0; r < ny; ++r) {
    int16_t *row = out + static_cast<size_t>(r) * nx;
    double ry[3];
    map.Row(r, ry);
    for (int c = 0; c < nx; ++c) {
      const long long x = RoundIndex(static_cast<float>(m[0][0] * c + ry[0] + m[0][3]));
      const long long y = RoundIndex(static_cast<float>(m[1][0] * c + ry[1] + m[1][3]));
      const long long z = RoundIndex(static_cast<float>(m[2][0] * c + ry[2] + m[2][3]));
      short v = 0;
      if (static_cast<unsigned long long>(x) < static_cast<unsigned long long>(pnx) &&
          static_cast<unsigned long long>(y) < static_cast<unsigned long long>(pny) &&
          static_cast<unsigned long long>(z) < static_cast<unsigned long long>(pnz)) {
        const short *slice = slices[z];
        if (slice)
          v = slice[x + y * pnx];
      }
      row[c] = v;
    }
  }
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
  const int state = fInterpolState;
  if (state != eTriLinear && state != eTriCubic) {
    NearestPass(map, fPixels, fPaddedNX, fPaddedNY, fPaddedNZ, nx, ny, out);
    return;
  }
  auto pass = [&](auto sample) {
    for (int r = 0; r < ny; ++r) {
      int16_t *row = out + static_cast<size_t>(r) * nx;
      double ry[3];
      map.Row(r, ry);
      for (int c = 0; c < nx; ++c) {
        double p[3];
        map.At(c, ry, p);
        const FloatPoint fp{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
        row[c] = Saturate16(static_cast<double>(sample(fp)));
      }
    }
  };
  short **s = fPixels;
  const int px = fPaddedNX, py = fPaddedNY, pz = fPaddedNZ;
  if (state == eTriLinear)
    pass([=](FloatPoint fp) { return MathUtils::TriLinear(fp, s, px, py, pz, 0.0f); });
  else
    pass([=](FloatPoint fp) { return MathUtils::TriCubic(fp, s, px, py, pz); });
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
      const double tx = p[0] - x0, ty = p[1] - y0, tz = p[2] - z0;
      double zv[2];
      for (int e = 0; e < 2; ++e) {
        double yv[2];
        for (int b = 0; b < 2; ++b) {
          const double lo = GetValue(x0, y0 + b, z0 + e), hi = GetValue(x0 + 1, y0 + b, z0 + e);
          yv[b] = lo + (hi - lo) * tx;
        }
        zv[e] = yv[0] + (yv[1] - yv[0]) * ty;
      }
      out[c + static_cast<size_t>(r) * nx] = Saturate16(zv[0] + (zv[1] - zv[0]) * tz);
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
      CatmullRom(p[0] - x0, wx);
      CatmullRom(p[1] - y0, wy);
      CatmullRom(p[2] - z0, wz);
      double sum = 0.0;
      for (int e = 0; e < 4; ++e) {
        double sy = 0.0;
        for (int b = 0; b < 4; ++b) {
          double sx = 0.0;
          for (int a = 0; a < 4; ++a)
            sx += wx[a] * GetValue(x0 - 1 + a, y0 - 1 + b, z0 - 1 + e);
          sy += wy[b] * sx;
        }
        sum += wz[e] * sy;
      }
      out[c + static_cast<size_t>(r) * nx] = Saturate16(sum);
    }
}

short TImageVolume::GetValue(double x, double y, double z) const {
  const int i = static_cast<int>(std::floor(x / GetDimX() + 0.5));
  const int j = static_cast<int>(std::floor(y / GetDimY() + 0.5));
  const int k = static_cast<int>(std::floor(z / GetDimZ() + 0.5));
  return GetValue(i, j, k);
}
