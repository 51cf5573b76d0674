// Sampling a volume on pixel planes, the cube of saved square planes and
// single values at millimetre positions.

#include "pixstore/TImageVolume.h"
#include "pixstore/TPixelPlane3D.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/math/MathUtils.h"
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

// Lower grid index of a coordinate: truncation, one lower for negative values.
inline int LowerIndex(double u) { return u < 0.0 ? static_cast<int>(u - 1.0) : static_cast<int>(u); }

void CatmullRom(double t, double w[4]) {
  const double t2 = t * t, t3 = t2 * t;
  w[0] = -0.5 * t3 + t2 - 0.5 * t;
  w[1] = 1.5 * t3 - 2.5 * t2 + 1.0;
  w[2] = -1.5 * t3 + 2.0 * t2 + 0.5 * t;
  w[3] = 0.5 * t3 - 0.5 * t2;
}

// Intersect walks the plane row by row and hands each pixel's
// single-precision position to a sampler. The reformat viewer drags planes
// with it, so the samplers below are the numeric routines unrolled into the
// row loop: each takes exactly the arithmetic of its MathUtils counterpart.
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

// The voxels of a volume held as slices; a missing slice reads as 0.
struct SliceGrid {
  short **slices;
  int nx, ny, nz;
};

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

// floor of a single-precision value well inside the int range, as
// MathUtils::TriLinear takes it.
inline int FloorIndex(float v) {
  const int i = static_cast<int>(v);
  return static_cast<float>(i) > v ? i - 1 : i;
}

// MathUtils::TriLinear with the outside value 0: single-precision weights;
// a corner outside the grid or in a missing slice reads as 0.
struct TriLinearSampler {
  SliceGrid g;
  float operator()(float px, float py, float pz) const {
    if (!(px > -1.0f && px < static_cast<float>(g.nx) && py > -1.0f && py < static_cast<float>(g.ny) &&
          pz > -1.0f && pz < static_cast<float>(g.nz)))
      return 0.0f;
    const int i = FloorIndex(px), j = FloorIndex(py), k = FloorIndex(pz);
    const float fx = px - static_cast<float>(i), fy = py - static_cast<float>(j),
                fz = pz - static_cast<float>(k);
    float c000, c100, c010, c110, c001, c101, c011, c111;
    const short *s0 = nullptr, *s1 = nullptr;
    if (i >= 0 && i + 1 < g.nx && j >= 0 && j + 1 < g.ny && k >= 0 && k + 1 < g.nz &&
        (s0 = g.slices[k]) != nullptr && (s1 = g.slices[k + 1]) != nullptr) {
      const size_t o = static_cast<size_t>(i) + static_cast<size_t>(g.nx) * j;
      const short *r00 = s0 + o, *r10 = r00 + g.nx, *r01 = s1 + o, *r11 = r01 + g.nx;
      c000 = r00[0];
      c100 = r00[1];
      c010 = r10[0];
      c110 = r10[1];
      c001 = r01[0];
      c101 = r01[1];
      c011 = r11[0];
      c111 = r11[1];
    } else {
      c000 = Corner(i, j, k);
      c100 = Corner(i + 1, j, k);
      c010 = Corner(i, j + 1, k);
      c110 = Corner(i + 1, j + 1, k);
      c001 = Corner(i, j, k + 1);
      c101 = Corner(i + 1, j, k + 1);
      c011 = Corner(i, j + 1, k + 1);
      c111 = Corner(i + 1, j + 1, k + 1);
    }
    const float c00 = c000 + (c100 - c000) * fx;
    const float c10 = c010 + (c110 - c010) * fx;
    const float c01 = c001 + (c101 - c001) * fx;
    const float c11 = c011 + (c111 - c011) * fx;
    const float c0 = c00 + (c10 - c00) * fy;
    const float c1 = c01 + (c11 - c01) * fy;
    return c0 + (c1 - c0) * fz;
  }
  float Corner(int x, int y, int z) const {
    if (x < 0 || x >= g.nx || y < 0 || y >= g.ny || z < 0 || z >= g.nz || !g.slices[z])
      return 0.0f;
    return g.slices[z][static_cast<size_t>(x) + static_cast<size_t>(g.nx) * y];
  }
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
    PlanePass(map, nx, ny, out, [lin = TriLinearSampler{grid}](float x, float y, float z) {
      return Saturate16(static_cast<double>(lin(x, y, z)));
    });
    break;
  case eTriCubic:
    PlanePass(map, nx, ny, out, [grid](float x, float y, float z) {
      return Saturate16(static_cast<double>(
          MathUtils::TriCubic(FloatPoint{x, y, z}, grid.slices, grid.nx, grid.ny, grid.nz)));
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
