/*
 * Grows a region breadth first through the pixels of an image volume, with `seeds` serving both as
 * the queue and as the list of accepted voxels. setRef has to run before seed_growing, because it
 * fixes the seed, the value scaling and the reference mean that the growing compares against.
 * After a growing, the length of `seeds` is the region's size.
 */
#include "plugins/volumetrix/multichannel/SeedGrower.h"

#include "pixstore/TImageVolume.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"

#include <algorithm>
#include <cmath>

namespace {

// The in-plane neighbours first (the only ones used in a slice), then the
// slice below and the slice above.
struct Step {
  int dx, dy, dz;
};
constexpr Step Steps[26] = {{-1, 0, 0}, {1, 0, 0},  {-1, -1, 0},  {0, -1, 0},  {1, -1, 0},  {-1, 1, 0},
                            {0, 1, 0},  {1, 1, 0},  {-1, -1, -1}, {0, -1, -1}, {1, -1, -1}, {-1, 0, -1},
                            {0, 0, -1}, {1, 0, -1}, {-1, 1, -1},  {0, 1, -1},  {1, 1, -1},  {-1, -1, 1},
                            {0, -1, 1}, {1, -1, 1}, {-1, 0, 1},   {0, 0, 1},   {1, 0, 1},   {-1, 1, 1},
                            {0, 1, 1},  {1, 1, 1}};

} // namespace

SeedGrower::SeedGrower(WinDomainInterface *domain, ImageList *images) {
  volume = std::make_unique<TImageVolume>(images, domain ? domain->getSeriesGeometry() : nullptr);
  nx = volume->GetNX();
  ny = volume->GetNY();
  nz = volume->GetNZ();
  sliceSize = nx * ny;
  total = sliceSize * nz;
  reordered = volume->IsReordered();
}

SeedGrower::~SeedGrower() = default;

// Undoes the scaling in reverse order. With scaling {2, 4, 1, 8} a stored 40 gives (40 - 8) / 4 =
// 8, less 1 is 7, divided by 2 is 3.5.
double SeedGrower::valueOf(short stored) const {
  if (vendorScaling)
    return ((stored - scaling[3]) / scaling[1] - scaling[2]) / scaling[0];
  return stored * static_cast<double>(pixelScale);
}

void SeedGrower::setRef(int slice, int x, int y, int r) {
  seedSlice = std::clamp(slice, 0, nz - 1);
  seedX = std::clamp(x, 0, nx - 1);
  seedY = std::clamp(y, 0, ny - 1);
  seedIndex = seedX + nx * seedY;
  std::unique_ptr<nImage> image = volume->GetImage(seedSlice);
  PxScl s{1, 1, 0, 0};
  // The scaling must be in place before the averaging below, which already goes through valueOf.
  vendorScaling = image->setPxlScls(&s);
  scaling[0] = s.scale;
  scaling[1] = s.slope;
  scaling[2] = s.floatIntercept;
  scaling[3] = s.intIntercept;
  pixelScale = image->pixelScale;
  double sum = 0;
  int count = 0;
  for (int j = seedY - r; j <= seedY + r; ++j)
    for (int i = seedX - r; i <= seedX + r; ++i)
      if (i >= 0 && i < nx && j >= 0 && j < ny) {
        sum += valueOf(image->pixels[static_cast<size_t>(i + nx * j)]);
        ++count;
      }
  reference = count ? static_cast<float>(sum / count) : 0.0f;
}

// `out` must hold nx * ny * nz entries in 3D and nx * ny in 2D. The seed itself is accepted
// without a test of value or box.
void SeedGrower::seed_growing(bool *out, int range, int thres, bool is3D, int sens, const int *voi) {
  const int n = is3D ? total : sliceSize;
  visit.assign(static_cast<size_t>(n), 1);
  std::fill(out, out + n, false);
  seeds.clear();
  const int start = seedIndex + (is3D ? seedSlice * sliceSize : 0);
  out[start] = true;
  visit[static_cast<size_t>(start)] = 0;
  seeds.push_back(start);

  // A higher threshold narrows the tolerance: thres 80, sens 50 and a reference of 200 give 0.2 *
  // 0.5 * 200 = 20.
  tolerance = ((100 - thres) / 100.0) * (sens / 100.0) * reference;
  // Range is a percentage of the half extents, cut to whole voxels. Range 50 in a 256 x 256 slice
  // gives 64 and 64, so r2 is 8192 and the radius about 90.5.
  const long long gx = static_cast<long long>(range) * nx / 200,
                  gy = static_cast<long long>(range) * ny / 200,
                  gz = is3D ? static_cast<long long>(range) * nz / 200 : 0;
  const long long r2 = gx * gx + gy * gy + gz * gz;
  radius = std::sqrt(static_cast<double>(r2));
  const double ref = reference;

  const int steps = is3D ? 26 : 8;
  int offset[26];
  for (int j = 0; j < steps; ++j)
    offset[j] = Steps[j].dx + nx * Steps[j].dy + sliceSize * Steps[j].dz;
  int lo[3] = {0, 0, 0}, hi[3] = {nx - 1, ny - 1, nz - 1};
  if (voi) {
    lo[0] = std::max(lo[0], voi[0]);
    hi[0] = std::min(hi[0], voi[1]);
    lo[1] = std::max(lo[1], voi[2]);
    hi[1] = std::min(hi[1], voi[3]);
    if (is3D) {
      lo[2] = std::max(lo[2], voi[4]);
      hi[2] = std::min(hi[2], voi[5]);
    }
  }
  short **pixels = volume->GetPixelPtr();
  // A neighbour across a row or slice edge belongs to another row or slice:
  // it is skipped, however its linear index lies.
  for (size_t e = 0; e < seeds.size(); ++e) {
    // Taken by value, since push_back below may move the vector's storage.
    const int at = seeds[e];
    const int z = is3D ? at / sliceSize : seedSlice;
    const int inSlice = is3D ? at - (at / sliceSize) * sliceSize : at;
    const int y = inSlice / nx, x = inSlice - y * nx;
    for (int j = 0; j < steps; ++j) {
      const int x2 = x + Steps[j].dx, y2 = y + Steps[j].dy, z2 = z + Steps[j].dz;
      if (x2 < lo[0] || x2 > hi[0] || y2 < lo[1] || y2 > hi[1] || z2 < lo[2] || z2 > hi[2])
        continue;
      const int next = at + offset[j];
      if (!visit[static_cast<size_t>(next)])
        continue;
      const long long ddx = x2 - seedX, ddy = y2 - seedY, ddz = is3D ? z2 - seedSlice : 0;
      if (ddx * ddx + ddy * ddy + ddz * ddz > r2)
        continue;
      // `out` and the box count images in list order, while the volume's slice pointers run the
      // other way when reordered: image 0 is then read from slice nz - 1.
      const short stored = pixels[reordered ? nz - 1 - z2 : z2][x2 + nx * y2];
      if (std::abs(ref - valueOf(stored)) > tolerance)
        continue;
      // Marked when queued, not when taken from the queue, so that no voxel enters twice. A voxel
      // refused above stays unmarked.
      visit[static_cast<size_t>(next)] = 0;
      out[next] = true;
      seeds.push_back(next);
    }
  }
}
