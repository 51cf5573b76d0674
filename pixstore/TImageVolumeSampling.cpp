// Sampling a volume on pixel planes, the cube of saved square planes and
// single values at millimetre positions.

#include "pixstore/TImageVolume.h"
#include "pixstore/TPixelPlane3D.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/MessageSink.h"
#include "utilities/geometry/InterpKernels.h"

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
void PlanePass(const PlaneMap &map, int nx, int ny, int16_t *out, const Sampler &sample) {
  const auto &m = map.m;
  for (int r = 0; r < ny; ++r) {
    int16_t *row = out + static_cast<size_t>(r) * nx;
    double ry[3];
    map.Row(r, ry);
    auto at = [&](Double2 c, int i) {
      return __builtin_convertvector(m[i][0] * c + ry[i] + m[i][3], Float2);
    };
    Double2 dc = {0.0, 1.0}; // the columns, counted in double: exact, and no conversion per pixel
    int c = 0;
    for (; c + 1 < nx; c += 2, dc += 2.0) {
      const Float2 x = at(dc, 0), y = at(dc, 1), z = at(dc, 2);
      row[c] = sample(x[0], y[0], z[0]);
      row[c + 1] = sample(x[1], y[1], z[1]);
    }
    if (c < nx) {
      const Float2 x = at(dc, 0), y = at(dc, 1), z = at(dc, 2);
      row[c] = sample(x[0], y[0], z[0]);
    }
  }
}

using utilities::detail::SliceGrid;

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
  const SliceGrid grid{fPixels, fPaddedNX, fPaddedNY, fPaddedNZ};
  switch (fInterpolState) {
  case eTriLinear:
    PlanePass(map, nx, ny, out, [grid](float x, float y, float z) {
      return Saturate16(static_cast<double>(utilities::detail::SampleTriLinear(grid, x, y, z, 0.0f)));
    });
    break;
  case eTriCubic:
    PlanePass(map, nx, ny, out, [grid](float x, float y, float z) {
      return Saturate16(static_cast<double>(utilities::detail::SampleTriCubic(grid, x, y, z)));
    });
    break;
  default: // also a state this class does not know
    PlanePass(map, nx, ny, out, NearestSampler{grid});
    break;
  }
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
