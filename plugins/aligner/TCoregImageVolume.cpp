/*
 * Gives an image volume what a registration search needs: strong edge points, the patches around
 * them, derivative volumes per parameter, coarser or uniform grids, robust intensity limits and
 * octree points. Edge points, derivatives and octree live in one static set of tables shared by
 * all volumes, while patches are cached in the volume itself. The first volume to ask at a level
 * fills that level's entry, and others then read the same positions. DeleteDeltaVolAndEdges must
 * therefore run before another reference is used. Methods that change the grid swap the data
 * through ReplaceData and drop the patches.
 */
#include "plugins/aligner/TCoregImageVolume.h"

#include "parameters/TCoregAttrib.h"
#include "pixstore/ImageGeometry.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "plugins/aligner/TCoregTransformation.h"
#include "plugins/aligner/TCoregUtils.h"
#include "utilities/geometry/TGaussianSmoothDomain.h"
#include "utilities/geometry/TGeomTransformationUtils.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// The tables of the reference volume of the running registration.
struct Shared {
  // Each slice has a block of equal length, one after another. An empty entry means the level has
  // not been computed yet.
  std::vector<std::vector<int>> edgePoints; // per level, (x, y, z) triples
  // These own the derivative volumes; deltaVolumes holds plain pointers to the same objects for
  // callers, so both must be cleared together.
  std::vector<std::vector<std::unique_ptr<TCoregImageVolume>>> deltaOwners;
  std::vector<std::vector<TCoregImageVolume *>> deltaVolumes;
  TCoregImageVolume::OctTreePoints octTree;
};

Shared &Tables() {
  static Shared s;
  return s;
}

// Per-level tables start with the coarsest level of the settings and grow
// for a level beyond it.
template <class T> T &AtLevel(std::vector<T> &v, int level) {
  const size_t need = static_cast<size_t>(std::max(level, 0)) + 1;
  // With fCoarsestLevel 2 the first call makes three entries, so references to levels 0 to 2 stay
  // valid while other levels in that range are requested. Asking for level 3 resizes the table to
  // four and can invalidate references held to its entries. Negative levels count as 0.
  const size_t levels = static_cast<size_t>(std::max(TCoregAttrib::GetInstance()->fCoarsestLevel, 0)) + 1;
  if (v.size() < std::max(need, levels))
    v.resize(std::max(need, levels));
  return v[need - 1];
}

// Edge points per slice: the same count for the points and the rows.
int EdgeCount(int nx, int ny) {
  // Rounded down: a 64 x 64 slice with a fraction of 0.1 gives 409 points, from 409.6.
  return static_cast<int>(
      std::floor(static_cast<double>(nx) * ny * TCoregAttrib::GetInstance()->fSampleFraction));
}

int UsedSlices(int nz) { return std::max(nz - TCoregAttrib::GetInstance()->fSkippedSlices, 0); }

} // namespace

// ---- Life cycle

void TCoregImageVolume::InitCoregFields() {
  level = 0;
  originalResolution = true;
  // While axlAppTrf is null UpdateAppliedTrf does nothing. Copies of the volume take over the same
  // pointers.
  axlAppTrf = nullptr;
  mgnAppTrf = nullptr;
  robustMin = robustMax = 0;
  robustMinValid = robustMaxValid = false;
}

void TCoregImageVolume::EnsureDoubleData() {
  if (!HasDoubleData())
    SetShortData2Double();
}

TCoregImageVolume::TCoregImageVolume(const ImageList *list, const ImageGeometry *geometry, int overlayIndex,
                                     const OverlaySpecList *overlaySpecs)
    : TImageVolume(list, geometry, overlayIndex, overlaySpecs) {
  InitCoregFields();
  // The returned reference is not needed; the call makes sure the shared tables exist.
  GetOctTree();
  Init();
}

TCoregImageVolume::TCoregImageVolume(WinDomainInterface *domain, const OverlaySpec *spec)
    : TImageVolume(domain, spec, false) {
  InitCoregFields();
  EnsureDoubleData();
}

TCoregImageVolume::TCoregImageVolume(const TImageVolume &source, const bool &owner)
    : TImageVolume(source, owner, "dummy") {
  InitCoregFields();
  EnsureDoubleData();
}

TCoregImageVolume::TCoregImageVolume(const TCoregImageVolume &source, const bool &owner)
    : TImageVolume(source, owner, "dummy") {
  InitCoregFields();
  CopyCoregFields(source);
  EnsureDoubleData();
}

// Neighbour matrices are left out: a newly copied volume has none and builds its own on demand,
// and assignment clears the old ones.
void TCoregImageVolume::CopyCoregFields(const TCoregImageVolume &s) {
  level = s.level;
  originalResolution = s.originalResolution;
  axlAppTrf = s.axlAppTrf;
  mgnAppTrf = s.mgnAppTrf;
  robustMin = s.robustMin;
  robustMax = s.robustMax;
  robustMinValid = s.robustMinValid;
  robustMaxValid = s.robustMaxValid;
}

TCoregImageVolume &TCoregImageVolume::operator=(const TCoregImageVolume &source) {
  if (this == &source)
    return *this;
  TImageVolume::operator=(source);
  CopyCoregFields(source);
  // The cached neighbourhoods were of the old data.
  neighbourMatrices.clear();
  EnsureDoubleData();
  return *this;
}

TCoregImageVolume::~TCoregImageVolume() = default;

void TCoregImageVolume::Init() {
  originalResolution = true;
  EnsureDoubleData();
}

// Puts the registration fields back to their start values but marks the grid as no longer
// original. Voxel data and the shared tables are untouched.
void TCoregImageVolume::Build() {
  level = 0;
  originalResolution = false;
  axlAppTrf = nullptr;
  mgnAppTrf = nullptr;
  neighbourMatrices.clear();
  robustMin = robustMax = 0;
  robustMinValid = robustMaxValid = false;
}

TCoregImageVolume::OctTreePoints &TCoregImageVolume::GetOctTree() { return Tables().octTree; }

// The plain pointers go before their owners, so the table never holds pointers to deleted volumes.
// Pointers obtained earlier from GetMaxEdgePoints, GetDeltaVolumes or GetOctTree's elements are
// dead after this.
void TCoregImageVolume::DeleteDeltaVolAndEdges() {
  Shared &s = Tables();
  s.deltaVolumes.clear();
  s.deltaOwners.clear();
  s.edgePoints.clear();
  s.octTree.clear();
}

// ---- Edge points, neighbourhoods and derivative volumes

int *TCoregImageVolume::GetMaxEdgePoints() {
  // A filled entry is returned whichever volume asks, which is how another volume gets sampled at
  // the reference's edge points.
  std::vector<int> &points = AtLevel(Tables().edgePoints, level);
  if (!points.empty())
    return points.data();
  EnsureDoubleData();
  const int count = EdgeCount(fNX, fNY);
  const int skipped = TCoregAttrib::GetInstance()->fSkippedSlices;
  // Skipped slices come off the low end, or off the high end when the slices were reordered. With
  // slices 0 to 19 and two skipped, 2 to 19 are used, or 0 to 17 after reordering.
  const int firstSlice = IsReordered() ? fMinZ : fMinZ + skipped;
  const int lastSlice = IsReordered() ? fMaxZ - skipped : fMaxZ;
  const int slices = std::max(lastSlice - firstSlice + 1, 0);
  if (count <= 0 || slices <= 0)
    return nullptr;

  // 5x5 in-plane kernel: -2 within one voxel of the centre, -1 within two,
  // and the centre balancing the sum to zero (distances in x voxels).
  double kernel[5][5];
  double centre = 0.0;
  const double ratio = GetDimY() / GetDimX();
  for (int j = -2; j <= 2; ++j)
    for (int i = -2; i <= 2; ++i) {
      // Row distance is scaled by the voxel ratio, so with voxels longer in y fewer rows fall
      // inside the two radii.
      const double d = std::sqrt((j * ratio) * (j * ratio) + static_cast<double>(i * i));
      const double w = d == 0.0 ? 0.0 : (d <= 1.0 ? -2.0 : (d <= 2.0 ? -1.0 : 0.0));
      kernel[j + 2][i + 2] = w;
      centre += std::fabs(w);
    }
  // For square voxels the four neighbours at distance 1 add 8, and the four diagonals and four
  // voxels at distance 2 add another 8. The centre becomes 16 and a flat area responds with 0.
  kernel[2][2] = centre;

  points.assign(static_cast<size_t>(slices) * count * 3, 0);
  std::vector<std::pair<double, int>> responses;
  const int pnx = fPaddedNX, pny = fPaddedNY;
  for (int z = firstSlice; z <= lastSlice; ++z) {
    const double *slice = fDPixels[z];
    responses.clear();
    for (int y = fMinY; y <= fMaxY; ++y)
      for (int x = fMinX; x <= fMaxX; ++x) {
        // Voxels too near the padded border for the 5x5 kernel get this low value instead of a
        // sum, which keeps the reads below inside the slice.
        double r = -9999.0;
        if (x > 1 && x < pnx - 2 && y > 1 && y < pny - 2) {
          r = 0.0;
          for (int j = -2; j <= 2; ++j) {
            const double *row = slice + static_cast<size_t>(y + j) * pnx + x;
            for (int i = -2; i <= 2; ++i)
              r += kernel[j + 2][i + 2] * row[i];
          }
        }
        // Position packed with the padded width and unpacked below by remainder and division: with
        // width 64, x 5 and y 2 give 133, and 133 % 64 is 5, 133 / 64 is 2.
        responses.emplace_back(r, x + pnx * y);
      }
    // A slice with fewer candidates than count leaves the rest of its block at (0, 0, 0), so block
    // starts stay regular.
    const int take = std::min(count, static_cast<int>(responses.size()));
    // Strongest first; equal responses in scan order.
    std::partial_sort(responses.begin(), responses.begin() + take, responses.end(),
                      [](const auto &a, const auto &b) {
                        return a.first > b.first || (a.first == b.first && a.second < b.second);
                      });
    for (int j = 0; j < take; ++j) {
      int *p = &points[(static_cast<size_t>(z - firstSlice) * count + j) * 3];
      p[0] = responses[j].second % pnx;
      p[1] = responses[j].second / pnx;
      p[2] = z;
    }
  }
  return points.data();
}

// One row per edge point, holding the 3x3 in-plane patch around it with the patch mean removed, so
// a constant brightness offset cancels out. The result is cached per level in this volume;
// recompute replaces it and invalidates a pointer returned before.
TMatrixD *TCoregImageVolume::GetNeighbourMatrix(bool recompute) {
  std::unique_ptr<TMatrixD> &cached = AtLevel(neighbourMatrices, level);
  if (cached && !recompute)
    return cached.get();
  const int rows = UsedSlices(fNZ) * EdgeCount(fNX, fNY);
  auto m = std::make_unique<TMatrixD>(rows, 9);
  const int *points = GetMaxEdgePoints();
  if (points && rows > 0) {
    const size_t available = AtLevel(Tables().edgePoints, level).size() / 3;
    // The shared points may have been made by a volume of another size, so the smaller count
    // bounds both the reads from the table and the rows written.
    const int n = static_cast<int>(std::min<size_t>(available, static_cast<size_t>(rows)));
    double *out = m->GetMatrixArray();
    for (int r = 0; r < n; ++r, out += 9) {
      const int x = points[3 * r], y = points[3 * r + 1], z = points[3 * r + 2];
      // Edge points keep two voxels from the border, so the block lies inside.
      double sum = 0.0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
          const double v = GetFastDValue(x + i + fPaddedNX * (y + j), z);
          out[(j + 1) * 3 + (i + 1)] = v;
          sum += v;
        }
      const double mean = sum / 9.0;
      for (int k = 0; k < 9; ++k)
        out[k] -= mean;
    }
  }
  cached = std::move(m);
  return cached.get();
}

double TCoregImageVolume::GetDelta(int p) const {
  switch (p) {
  case 0:
    return GetDimX() * 0.7;
  case 1:
    return GetDimY() * 0.7;
  case 2:
    return GetDimZ() * 0.7;
  case 3:
  case 4:
  case 5:
    return 2.1 / (fNX + fNY + fNZ);
  case 6:
    return 0.05 / GetDimX();
  case 7:
    return 0.05 / GetDimY();
  case 8:
    return 0.05 / GetDimZ();
  default:
    return 0.0;
  }
}

// Estimates how the volume changes with each optimised parameter by moving it a step both ways and
// taking the difference. The list holds only parameters that OptimizeParam accepts, so a position
// in it is not the parameter number.
std::vector<TCoregImageVolume *> &TCoregImageVolume::GetDeltaVolumes() {
  Shared &s = Tables();
  std::vector<TCoregImageVolume *> &volumes = AtLevel(s.deltaVolumes, level);
  if (!volumes.empty())
    return volumes;
  std::vector<std::unique_ptr<TCoregImageVolume>> &owners = AtLevel(s.deltaOwners, level);
  // Work is done on the unpadded grid; padding is put back on each derivative and, at the end, on
  // this volume.
  const bool padded = IsZeroPadded();
  if (padded)
    RemoveZeros();
  // This changes the shared settings and is not undone here, so cubic interpolation stays selected
  // after the call.
  TCoregAttrib::GetInstance()->SetIntermInterpolationMethod(TCoregAttrib::eCubic);
  const double factor = std::ldexp(1.0, level);
  for (int p = 0; p < 9; ++p) {
    if (!TCoregUtils::OptimizeParam(p, level))
      continue;
    const double step = GetDelta(p) * factor;
    TCoregTransformation up, down;
    up.RegistrationParameter(p) = step;
    down.RegistrationParameter(p) = -step;
    TCoregImageVolume plus(*this, true), minus(*this, true);
    TCoregUtils::RigidBodyTransform(*this, plus, up);
    TCoregUtils::DeformationTransform(plus, up);
    TCoregUtils::RigidBodyTransform(*this, minus, down);
    TCoregUtils::DeformationTransform(minus, down);
    auto derivative = std::make_unique<TCoregImageVolume>(*this, true);
    // The weight is one over the distance between the two moved volumes, 1 / (2 * step). At level
    // 1 with a delta of 0.7 the step is 1.4 and the weight 0.25 / 0.7 = 0.357, which is 1 / 2.8.
    TCoregUtils::EstDerivative(*derivative, plus, minus, std::ldexp(1.0, -(level + 1)) / GetDelta(p));
    if (padded)
      derivative->PadZeros();
    volumes.push_back(derivative.get());
    owners.push_back(std::move(derivative));
  }
  if (padded)
    PadZeros();
  return volumes;
}

// ---- Grids

void TCoregImageVolume::ReplaceData(int nx, int ny, int nz, short **shorts, double **doubles) {
  // The volume takes over both slice arrays, which must have nz slices of nx * ny values as
  // NewSlices makes them. The old arrays are freed first, while their pointers and sizes are still
  // known. The new grid starts unpadded with its used range covering everything; callers set the
  // voxel size and clear the neighbour matrices themselves.
  DeleteData();
  DeleteDataD();
  fPixels = shorts;
  fDPixels = doubles;
  fDataOwner = true;
  fHasDoubleData = true;
  fNX = fPaddedNX = nx;
  fNY = fPaddedNY = ny;
  fNZ = fPaddedNZ = nz;
  fPadX = fPadY = fPadZ = 0;
  fZeroPadded = false;
  fMinX = fMinY = fMinZ = 0;
  fMaxX = nx - 1;
  fMaxY = ny - 1;
  fMaxZ = nz - 1;
  fMaxValid = fMinValid = fMaxDValid = fMinDValid = false;
}

namespace {

// Values start at zero. The pointer array has at least one element even when there are no slices.
template <class T> T **NewSlices(int nx, int ny, int nz) {
  T **s = new T *[nz > 0 ? nz : 1];
  for (int z = 0; z < nz; ++z)
    s[z] = new T[static_cast<size_t>(nx) * ny]();
  return s;
}

} // namespace

// Halves x and y by averaging 2x2 blocks and leaves the slices alone. An odd last column or row is
// dropped: 65 columns become 32.
void TCoregImageVolume::DownSample2D() {
  const bool padded = IsZeroPadded();
  if (padded)
    RemoveZeros();
  EnsureDoubleData();
  const int hx = fNX / 2, hy = fNY / 2, nz = fNZ, nx = fNX;
  short **shorts = NewSlices<short>(hx, hy, nz);
  double **doubles = NewSlices<double>(hx, hy, nz);
  for (int z = 0; z < nz; ++z) {
    const double *src = fDPixels[z];
    for (int y = 0; y < hy; ++y) {
      const double *r0 = src + static_cast<size_t>(2 * y) * nx, *r1 = r0 + nx;
      for (int x = 0; x < hx; ++x) {
        const double mean = (r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1]) * 0.25;
        doubles[z][x + hx * y] = mean;
        // Rounds halves upwards before saturating: 2.5 becomes 3 and -2.5 becomes -2.
        shorts[z][x + hx * y] = Saturate16(std::floor(mean + 0.5));
      }
    }
  }
  ReplaceData(hx, hy, nz, shorts, doubles);
  // Half as many voxels, each twice as large, so the volume keeps its physical extent.
  TMatrixD &scale = fTransformation.GetScale();
  scale(0, 0) *= 2.0;
  scale(1, 1) *= 2.0;
  neighbourMatrices.clear();
  // Moves the volume to the next entry of the per-level tables, so points of the finer grid are
  // not used on this one.
  ++level;
  if (padded)
    PadZeros();
}

// As DownSample2D, but averages 2x2x2 blocks and halves the slices too, so at least two slices are
// needed to leave one.
void TCoregImageVolume::DownSample3D() {
  const bool padded = IsZeroPadded();
  if (padded)
    RemoveZeros();
  EnsureDoubleData();
  const int hx = fNX / 2, hy = fNY / 2, hz = fNZ / 2, nx = fNX;
  short **shorts = NewSlices<short>(hx, hy, hz);
  double **doubles = NewSlices<double>(hx, hy, hz);
  for (int z = 0; z < hz; ++z) {
    const double *s0 = fDPixels[2 * z], *s1 = fDPixels[2 * z + 1];
    for (int y = 0; y < hy; ++y) {
      const size_t r0 = static_cast<size_t>(2 * y) * nx, r1 = r0 + nx;
      for (int x = 0; x < hx; ++x) {
        const size_t a = r0 + 2 * x, b = r1 + 2 * x;
        const double mean =
            (s0[a] + s0[a + 1] + s0[b] + s0[b + 1] + s1[a] + s1[a + 1] + s1[b] + s1[b + 1]) * 0.125;
        doubles[z][x + hx * y] = mean;
        shorts[z][x + hx * y] = Saturate16(std::floor(mean + 0.5));
      }
    }
  }
  ReplaceData(hx, hy, hz, shorts, doubles);
  TMatrixD &scale = fTransformation.GetScale();
  scale(0, 0) *= 2.0;
  scale(1, 1) *= 2.0;
  scale(2, 2) *= 2.0;
  neighbourMatrices.clear();
  ++level;
  if (padded)
    PadZeros();
}

// Leaves an all-zero grid with spacing s that the caller has to fill. The count per axis is
// rounded up to an even number: 64 voxels of 2.0 span 126, and with s = 4 this gives 2 *
// ceil(15.75) = 32.
void TCoregImageVolume::SetToUniformGrid(double s) {
  int n[3];
  const int old[3] = {fNX, fNY, fNZ};
  const double dims[3] = {GetDimX(), GetDimY(), GetDimZ()};
  for (int a = 0; a < 3; ++a)
    n[a] = 2 * static_cast<int>(std::ceil((old[a] - 1) * dims[a] / (2.0 * s)));
  ReplaceData(n[0], n[1], n[2], NewSlices<short>(n[0], n[1], n[2]), NewSlices<double>(n[0], n[1], n[2]));
  TMatrixD &scale = fTransformation.GetScale();
  for (int a = 0; a < 3; ++a)
    scale(a, a) = s;
  neighbourMatrices.clear();
  originalResolution = false;
}

void TCoregImageVolume::ResampleOriginalToUniform(double s) {
  RemoveZeros();
  EnsureDoubleData();
  TCoregAttrib &attrib = *TCoregAttrib::GetInstance();
  // With expansion off the factor is reset in the shared settings themselves, not just for this
  // call.
  if (!attrib.fExpandGrid)
    attrib.fExpandFactor = 1.0;
  // A copy of the old matrix, taken before the shift and the new voxel size alter the
  // transformation.
  const TMatrixD Mold = GetMatrix();
  const int old[3] = {fNX, fNY, fNZ};
  // The voxels are copied out because ReplaceData frees the originals, and as shorts because the
  // cubic interpolation reads shorts.
  std::vector<short> data(static_cast<size_t>(fNX) * fNY * fNZ);
  for (int z = 0; z < fNZ; ++z)
    for (int i = 0; i < fNX * fNY; ++i)
      data[static_cast<size_t>(z) * fNX * fNY + i] = Saturate16(std::floor(fDPixels[z][i] + 0.5));
  const double dims[3] = {GetDimX(), GetDimY(), GetDimZ()};
  int n[3];
  TVectorD shift(4, DBL_EPSILON, false);
  for (int a = 0; a < 3; ++a) {
    const double e = (old[a] - 1) * dims[a];
    n[a] = 2 * static_cast<int>(std::ceil(e * attrib.fExpandFactor / (2.0 * s)));
    // Half of the added voxels, so the old contents stay centred. For an extent of 126, s = 4 and
    // a factor of 1.25 the grid grows from 32 to 40 and the shift is 4. Both counts are even, so
    // the halving is exact.
    shift[a] = (n[a] - 2 * static_cast<int>(std::ceil(e / (2.0 * s)))) / 2;
  }
  fTransformation.AddVertex(shift);
  TMatrixD &scale = fTransformation.GetScale();
  for (int a = 0; a < 3; ++a)
    scale(a, a) = s;
  const TMatrixD Mnew = GetMatrix();
  ReplaceData(n[0], n[1], n[2], NewSlices<short>(n[0], n[1], n[2]), NewSlices<double>(n[0], n[1], n[2]));
  // Old matrix inverted times new matrix: it takes a voxel of the new grid to its position in the
  // old one, the direction ReSample expects.
  TMatrixD map(Mold);
  map.Invert();
  map *= Mnew;
  ReSample(map, data.data(), old[0], old[1], old[2]);
  neighbourMatrices.clear();
  originalResolution = false;
}

// Walks over the target voxels and looks up where each one comes from, so no target voxel is
// missed. Positions outside the source become 0. Indices start at the grid origin without a
// padding offset, so the volume should be unpadded.
void TCoregImageVolume::ReSample(TMatrixD &m, short *source, int nx, int ny, int nz) {
  EnsureDoubleData();
  float f[3][4];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      f[r][c] = static_cast<float>(m(r, c));
  for (int z = 0; z < fNZ; ++z)
    for (int y = 0; y < fNY; ++y)
      for (int x = 0; x < fNX; ++x) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y), fz = static_cast<float>(z);
        FloatPoint p;
        p.x = f[0][0] * fx + f[0][1] * fy + f[0][2] * fz + f[0][3];
        p.y = f[1][0] * fx + f[1][1] * fy + f[1][2] * fz + f[1][3];
        p.z = f[2][0] * fx + f[2][1] * fy + f[2][2] * fz + f[2][3];
        double v = 0.0;
        if (p.x >= 0.0f && p.x < nx && p.y >= 0.0f && p.y < ny && p.z >= 0.0f && p.z < nz)
          v = MathUtils::TriCubic(p, source, nx, ny, nz);
        const int i = x + fPaddedNX * y;
        fDPixels[z][i] = v;
        if (fPixels && fPixels[z])
          fPixels[z][i] = Saturate16(std::floor(v + 0.5));
      }
  fMaxValid = fMinValid = fMaxDValid = fMinDValid = false;
}

// Reads the series' own images again instead of the current voxels, so repeated resampling does
// not add up interpolation losses.
void TCoregImageVolume::ReSample(TMatrixD &m) {
  RemoveZeros();
  WinDomainInterface *domain = GetWinDomainIF();
  const ImageList *list = domain ? domain->getActiveImageArray() : nullptr;
  if (!list || list->Count() == 0)
    throw plat::Exception("TCoregImageVolume::ReSample(): The volume has no images to resample.");
  const nImage *first = list->First();
  const int nx = first->width, ny = first->height, nz = list->Count();
  const size_t n = static_cast<size_t>(nx) * ny;
  const ImageGeometry *geometry = domain->getSeriesGeometry();
  const bool reversed = geometry && geometry->needSliceReordering;
  std::vector<short> data(n * nz, 0);
  for (int k = 0; k < nz; ++k) {
    // Reversed series are read from the far end to match the volume's slice order: with 20 images
    // slice 0 takes image 19.
    const nImage *im = list->getItem(reversed ? nz - 1 - k : k);
    // An image that is absent, has no pixels or differs in pixel count from the first leaves its
    // slice at zero.
    if (im && im->pixels && static_cast<size_t>(im->width) * im->height == n)
      std::memcpy(data.data() + n * k, im->pixels.get(), n * sizeof(short));
  }
  ReSample(m, data.data(), nx, ny, nz);
}

void TCoregImageVolume::UpdateAppliedTrf(TCoregTransformation &t, double scale) {
  if (!axlAppTrf)
    return;
  // Only the translation is divided by scale; the angles are passed on unchanged, in the order z,
  // x, y with their axis numbers.
  axlAppTrf->AddTranslation(
      TGeomTransformationUtils::GetTranslationMatrix(t.transX / scale, t.transY / scale, t.transZ / scale));
  axlAppTrf->AddRotation(TGeomTransformationUtils::GetRotationMatrix(2, t.rotZ, 0, t.rotX, 1, t.rotY));
}

void TCoregImageVolume::Smooth(double width) {
  EnsureDoubleData();
  TGaussianSmoothDomain smoother(TGaussianSmoothDomain::dim3D);
  smoother.SetDimensions(fPaddedNX, fPaddedNY, fPaddedNZ);
  smoother.SetWidths(width, width, width);
  // Unit resolutions make the width count in voxels along each axis, whatever the real voxel size.
  smoother.SetResolutions(1.0, 1.0, 1.0);
  const size_t n = static_cast<size_t>(fPaddedNX) * fPaddedNY;
  // The smoother works on one contiguous block, so the separate slices are gathered, smoothed and
  // copied back, padding included. The short data keep their unsmoothed values.
  std::vector<double> copy(n * fPaddedNZ);
  for (int z = 0; z < fPaddedNZ; ++z)
    std::memcpy(copy.data() + n * z, fDPixels[z], n * sizeof(double));
  smoother.Process(copy.data());
  for (int z = 0; z < fPaddedNZ; ++z)
    std::memcpy(fDPixels[z], copy.data() + n * z, n * sizeof(double));
  fMaxDValid = fMinDValid = false;
}

// ---- Robust limits and the octree

void TCoregImageVolume::ComputeRobustLimits(double fraction) {
  EnsureDoubleData();
  std::vector<double> values;
  for (int z = fMinZ; z <= fMaxZ; ++z)
    for (int y = fMinY; y <= fMaxY; ++y)
      for (int x = fMinX; x <= fMaxX; ++x)
        values.push_back(fDPixels[z][x + static_cast<size_t>(fPaddedNX) * y]);
  const long long n = static_cast<long long>(values.size());
  // Clamped first, since converting a double outside the int range is undefined; the fraction is
  // cut off towards zero.
  auto asInt = [](double v) { return static_cast<int>(std::clamp(v, double(INT_MIN), double(INT_MAX))); };
  robustMin = robustMax = 0;
  if (n > 0) {
    // With 1000 voxels and a fraction of 0.01, k is 10 and the limits are the sorted values at 10
    // and 990, so a few extreme voxels cannot set them. The clamps keep both positions valid for
    // fractions such as 0, where n - k would be one past the end.
    const long long k = static_cast<long long>(std::floor(n * fraction));
    const long long lo = std::clamp(k, 0LL, n - 1), hi = std::clamp(n - k, 0LL, n - 1);
    std::nth_element(values.begin(), values.begin() + lo, values.end());
    robustMin = asInt(values[lo]);
    // Reorders the values again, which is harmless because the lower limit has already been read.
    std::nth_element(values.begin(), values.begin() + hi, values.end());
    robustMax = asInt(values[hi]);
  }
  robustMinValid = robustMaxValid = true;
}

// The fraction matters only when the limits are computed. A cached value is returned whatever
// fraction it was made with, unless recompute is set; computing fills both limits.
double TCoregImageVolume::GetMinD(bool recompute, double fraction) {
  if (recompute || !robustMinValid)
    ComputeRobustLimits(fraction);
  return robustMin;
}

double TCoregImageVolume::GetMaxD(bool recompute, double fraction) {
  if (recompute || !robustMaxValid)
    ComputeRobustLimits(fraction);
  return robustMax;
}

void TCoregImageVolume::ComputeOctTree(double factor, int x0, int x1, int y0, int y1, int z0, int z1) {
  EnsureDoubleData();
  // Six zeros stand for the whole padded volume and start a new point list; an explicit box
  // appends to the existing one.
  if (x0 == 0 && x1 == 0 && y0 == 0 && y1 == 0 && z0 == 0 && z1 == 0) {
    GetOctTree().clear();
    x1 = fPaddedNX - 1;
    y1 = fPaddedNY - 1;
    z1 = fPaddedNZ - 1;
  }
  // The split threshold follows the image's own contrast: limits of 10 and 810 with a factor of
  // 0.05 give a spread of 40.
  const double spread = (GetMaxD(false, 0.01) - GetMinD(false, 0.01)) * factor;
  // The sub-boxes go through a helper of their own: a box of the single voxel
  // at the origin must not read as "the whole volume" again.
  OctTreeBox(factor, spread, x0, x1, y0, y1, z0, z1);
}

// Splits a box while its standard deviation exceeds spread and adds the centre of each box that is
// not split. Uniform regions thus give few points and detailed ones many. Splitting needs at least
// two voxels in both x and y, so the boxes shrink at each step and the recursion ends.
void TCoregImageVolume::OctTreeBox(double factor, double spread, int x0, int x1, int y0, int y1, int z0,
                                   int z1) {
  if (x1 < x0 || y1 < y0 || z1 < z0)
    return;
  double sum = 0.0;
  long long count = 0;
  for (int z = z0; z <= z1; ++z)
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x, ++count)
        sum += fDPixels[z][x + static_cast<size_t>(fPaddedNX) * y];
  const double mean = count ? sum / count : 0.0;
  double squares = 0.0;
  for (int z = z0; z <= z1; ++z)
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const double d = fDPixels[z][x + static_cast<size_t>(fPaddedNX) * y] - mean;
        squares += d * d;
      }
  const double deviation = count ? std::sqrt(squares / count) : 0.0;
  if (deviation > spread && x1 > x0 && y1 > y0) {
    // The lower half keeps the middle voxel: 0 to 7 splits into 0 to 3 and 4 to 7.
    const int xm = x0 + (x1 - x0) / 2, ym = y0 + (y1 - y0) / 2, zm = z0 + (z1 - z0) / 2;
    const int zs[2][2] = {{z0, z1 > z0 ? zm : z1}, {zm + 1, z1}};
    // A box one slice thick is divided in the plane only, into four parts instead of eight.
    const int zHalves = z1 > z0 ? 2 : 1;
    for (int c = 0; c < zHalves; ++c)
      for (int b = 0; b < 2; ++b)
        for (int a = 0; a < 2; ++a)
          OctTreeBox(factor, spread, a ? xm + 1 : x0, a ? x1 : xm, b ? ym + 1 : y0, b ? y1 : ym, zs[c][0],
                     zs[c][1]);
    return;
  }
  // The centre is rounded down, so 4 to 7 gives 5.
  GetOctTree().push_back({x0 + (x1 - x0) / 2, y0 + (y1 - y0) / 2, z0 + (z1 - z0) / 2});
}
