/*
 * Grows a region breadth-first from one seed, over a voxel volume built once in the constructor.
 * setRef must succeed first: it stores the seed and the mean around it, from which seed_growing
 * derives its tolerance and radius before it walks growList. The step table and neighbourOffsets
 * share one order, so a neighbour's coordinates and its flat index come from the same position n.
 */
#include "voxelpaint/SeedGrowing.h"

#include "pixstore/nImage.h"

#include <algorithm>
#include <cmath>

namespace {

// Neighbour steps (dx, dy, dz) in the order of the offset table.
struct Step {
  int dx, dy, dz;
};
// The eight in-slice steps come first because 2D growing stops after neighbourCount = 8; a step
// with dz = 1 or -1 among them would leave the slice.
constexpr Step kSteps[26] = {{-1, 0, 0}, {1, 0, 0},  {-1, -1, 0},  {0, -1, 0},  {1, -1, 0},  {-1, 1, 0},
                             {0, 1, 0},  {1, 1, 0},  {-1, -1, -1}, {0, -1, -1}, {1, -1, -1}, {-1, 0, -1},
                             {0, 0, -1}, {1, 0, -1}, {-1, 1, -1},  {0, 1, -1},  {1, 1, -1},  {-1, -1, 1},
                             {0, -1, 1}, {1, -1, 1}, {-1, 0, 1},   {0, 0, 1},   {1, 0, 1},   {-1, 1, 1},
                             {0, 1, 1},  {1, 1, 1}};

} // namespace

SeedGrowing::SeedGrowing(WinDomainInterface *domain) : domain(domain) {
  if (domain && domain->getActiveImageArray() && domain->getActiveImageArray()->Count() > 0) {
    volume = std::make_unique<TImageVolume>(domain, nullptr, true);
    volume->GetNs(nx, ny, nz);
  }
  sliceSize = nx * ny;
  volumeSize = sliceSize * nz;
  for (int k = 0; k < 26; ++k)
    neighbourOffsets[k] = kSteps[k].dx + kSteps[k].dy * nx + kSteps[k].dz * sliceSize;
}

SeedGrowing::~SeedGrowing() = default;

bool SeedGrowing::setRef(int slice, int x, int y, int r) {
  if (!volume || slice < 0 || slice >= nz || x < 0 || x >= nx || y < 0 || y >= ny)
    return false;
  seedSlice = slice, seedX = x, seedY = y, seedIndex = x + y * nx;
  float sum = 0;
  int count = 0;
  for (int j = std::max(y - r, 0); j <= std::min(y + r, ny - 1); ++j)
    for (int i = std::max(x - r, 0); i <= std::min(x + r, nx - 1); ++i) {
      sum += volume->GetValue(i, j, slice);
      ++count;
    }
  reference = static_cast<int16_t>(std::floor(sum / count + 0.5f));
  seeded = true;
  return true;
}

// With reference 1000, t = 50 and s = 100 the factor is 0.5 and the result 501. The added 1 still
// admits neighbours one off the reference at t = 100.
int16_t SeedGrowing::Tolerance(int t, int s) const {
  const float f = static_cast<float>((100 - t) / 100.0f) * static_cast<float>(s / 100.0f);
  return static_cast<int16_t>(static_cast<int>(std::floor(reference * f + 0.5f) + 1));
}

float SeedGrowing::Radius(int g, bool threeD) const {
  const double a = std::trunc(nx * g / 200.0), b = std::trunc(ny * g / 200.0);
  const double c = threeD ? std::trunc(nz * g / 200.0) : 0.0;
  return static_cast<float>(std::sqrt(a * a + b * b + c * c));
}

bool SeedGrowing::seed_growing(bool *mask, int g, int t, bool threeD, int s) {
  if (!seeded || !mask)
    return false;
  const int N = threeD ? volumeSize : sliceSize;
  std::vector<uint8_t> fresh(N, 1);
  std::fill(mask, mask + N, false);
  growList.clear();
  const int seed = seedIndex + (threeD ? sliceSize * seedSlice : 0);
  mask[seed] = true;
  fresh[seed] = 0;
  growList.push_back(seed);
  const int tolerance = Tolerance(t, s);
  const float radius = Radius(g, threeD);
  neighbourCount = threeD ? 26 : 8;
  // Walked by index, not by iterator: push_back below extends this same list and may reallocate
  // it.
  for (size_t k = 0; k < growList.size(); ++k) {
    const int p = growList[k];
    const int pz = threeD ? p / sliceSize : seedSlice;
    const int rest = threeD ? p % sliceSize : p;
    const int py = rest / nx, px = rest % nx;
    for (int n = 0; n < neighbourCount; ++n) {
      const int x = px + kSteps[n].dx, y = py + kSteps[n].dy, z = pz + kSteps[n].dz;
      // Tested on coordinates because the flat index would wrap: from x = nx - 1, p + 1 is the
      // first pixel of the next row.
      if (x < 0 || x >= nx || y < 0 || y >= ny || z < 0 || z >= nz)
        continue;
      const int q = p + neighbourOffsets[n];
      if (q < 0 || q >= N || !fresh[q])
        continue;
      const float dx = static_cast<float>(x - seedX), dy = static_cast<float>(y - seedY),
                  dz = static_cast<float>(threeD ? z - seedSlice : 0);
      if (std::sqrt(dx * dx + dy * dy + dz * dz) > radius)
        continue;
      // In 2D q counts within the slice while z stays at seedSlice, so the value still comes from
      // the seed's slice.
      const int v = volume->GetFastValue(y * nx + x, z);
      if (std::abs(reference - v) > tolerance)
        continue;
      fresh[q] = 0;
      mask[q] = true;
      growList.push_back(q);
    }
  }
  return true;
}
