/*
 * Keeps the grid in one flat, zero-filled array whose size is checked before it is allocated.
 * lastIndex bounds every element access and also gives the count for copying and for the extremes.
 * Reads outside yield 0, whereas writes outside throw. Copies are deep, origin included.
 */
#include "utilities/geometry/TTextureMap.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace {
// The number of values, refusing every negative size on its own (two
// negatives would otherwise pass as a positive product) and grids whose last
// index does not fit an int.
int64_t CheckedCount(int nx, int ny, int nz) {
  if (nx < 0 || ny < 0 || nz < 0)
    throw std::bad_array_new_length();
  const int64_t n = static_cast<int64_t>(nx) * ny;
  // Divides instead of multiplying so the test cannot overflow, and skips n = 0, which cannot
  // divide. For 2048 x 2048, INT_MAX / n is 511, so nz = 512 is refused.
  if (n != 0 && nz > INT_MAX / n)
    throw std::bad_array_new_length();
  return n * nz;
}
} // namespace

TTextureMap::TTextureMap(const std::string &c, int x, int y, int z, float dx, float dy, float dz)
    : caption(c), dimX(dx), dimY(dy), dimZ(dz), nx(x), ny(y), nz(z) {
  const int64_t n = CheckedCount(x, y, z);
  // An empty grid gets -1, so every index fails the range test and Count() is 0.
  lastIndex = static_cast<int>(n - 1);
  coords = std::make_unique<float[]>(static_cast<size_t>(n)); // zero-filled
}

TTextureMap::TTextureMap(int x, int y, int z, float dx, float dy, float dz)
    : TTextureMap(std::string(), x, y, z, dx, dy, dz) {}

TTextureMap::TTextureMap(const TTextureMap &o)
    : caption(o.caption), dimX(o.dimX), dimY(o.dimY), dimZ(o.dimZ), nx(o.nx), ny(o.ny), nz(o.nz),
      lastIndex(o.lastIndex) {
  coords = o.GetNewCoords();
  if (o.origin)
    origin = std::make_unique<TVector3D<double>>(*o.origin);
}

TTextureMap &TTextureMap::operator=(const TTextureMap &o) {
  if (this == &o)
    return *this;
  // The copy takes all the allocations first; if one throws, this map is still unchanged.
  TTextureMap copy(o);
  caption = std::move(copy.caption);
  coords = std::move(copy.coords);
  dimX = copy.dimX;
  dimY = copy.dimY;
  dimZ = copy.dimZ;
  nx = copy.nx;
  ny = copy.ny;
  nz = copy.nz;
  lastIndex = copy.lastIndex;
  origin = std::move(copy.origin);
  return *this;
}

TTextureMap::~TTextureMap() = default;

// An index past its own axis lands in a neighbouring row: with nx = 4, (5, 0, 0) is the same
// element as (1, 1, 0). The 64-bit arithmetic keeps large indices from wrapping back into range.
int64_t TTextureMap::Index(int i, int j, int k) const { return i + (j + static_cast<int64_t>(k) * ny) * nx; }

float TTextureMap::GetCoord(int i, int j, int k) const {
  const int64_t idx = Index(i, j, k);
  return idx >= 0 && idx <= lastIndex ? coords[idx] : 0.0f;
}

float TTextureMap::GetCoord(int index) const {
  return index >= 0 && index <= lastIndex ? coords[index] : 0.0f;
}

void TTextureMap::SetCoord(int i, int j, int k, const float &value) {
  const int64_t idx = Index(i, j, k);
  if (idx < 0 || idx > lastIndex)
    throw plat::Exception(plat::Format("Texture map index %lld is out of bounds [0, %d]",
                                       static_cast<long long>(idx), lastIndex));
  coords[idx] = value;
}

std::unique_ptr<float[]> TTextureMap::GetNewCoords() const {
  auto copy = std::make_unique<float[]>(static_cast<size_t>(Count()));
  std::copy(coords.get(), coords.get() + Count(), copy.get());
  return copy;
}

// Values of -3 and -1 give a maximum of 0 and a minimum of -3, so the two extremes always enclose
// 0.
float TTextureMap::GetMax() const {
  float m = 0.0f;
  for (int64_t i = 0; i < Count(); ++i)
    if (coords[i] > m)
      m = coords[i];
  return m;
}

float TTextureMap::GetMin() const {
  float m = 0.0f;
  for (int64_t i = 0; i < Count(); ++i)
    if (coords[i] < m)
      m = coords[i];
  return m;
}

void TTextureMap::SetOrigin(const TVector3D<double> &value) {
  // Frees the previous origin, so a pointer obtained earlier from GetOrigin() is no longer valid.
  origin = std::make_unique<TVector3D<double>>(value);
}
