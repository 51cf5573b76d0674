// Sample points of the fixed volume of an inter-series registration, and a
// series resampled onto a grid of chosen voxel sizes.

#include "plugins/aligner/TCoregUtils.h"

#include "matrixkit/TMath.h"
#include "pixstore/TImageVolume.h"
#include "plugins/aligner/TCoregInterpolator.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Symmetric and summing to 0: a uniform image answers 0 everywhere.
const int kEdgeKernel[7][7] = {{0, 0, -1, -1, -1, 0, 0},  {0, -2, -3, -3, -3, -2, 0},
                               {-1, -3, 5, 5, 5, -3, -1}, {-1, -3, 5, 16, 5, -3, -1},
                               {-1, -3, 5, 5, 5, -3, -1}, {0, -2, -3, -3, -3, -2, 0},
                               {0, 0, -1, -1, -1, 0, 0}};

// The fourth coordinate is 1, so a 4x4 transformation multiplied onto the column also applies its
// translation.
void SetPoint(TMatrixD &m, int column, int x, int y, int z) {
  m(0, column) = x;
  m(1, column) = y;
  m(2, column) = z;
  m(3, column) = 1.0;
}

} // namespace

// Filters each slice on its own, ranks the voxels by response and returns the strongest share as
// columns of voxel indices. The response is signed, so spots brighter than their surroundings rank
// first and dark ones sink to the end.
std::unique_ptr<TMatrixD> TCoregUtils::Get2DEdges(TImageVolume *v, double fraction) {
  const int nx = v->GetNX(), ny = v->GetNY(), nz = v->GetNZ();
  const int nxy = nx * ny;
  const int N = nxy * nz;
  short **slices = v->GetPixelPtr();
  std::vector<double> response(static_cast<size_t>(N > 0 ? N : 0), 0.0);
  for (int z = 0; z < nz && slices; ++z) {
    const short *s = slices[z];
    if (!s)
      continue;
    // The kernel reaches 3 voxels each way. Voxels in that border, like those of a null slice,
    // keep response 0 but still count towards N.
    for (int y = 3; y <= ny - 4; ++y)
      for (int x = 3; x <= nx - 4; ++x) {
        double r = 0.0;
        for (int i = 0; i < 7; ++i)
          for (int j = 0; j < 7; ++j)
            r += kEdgeKernel[i][j] * s[(x + j - 3) + nx * (y + i - 3)];
        response[static_cast<size_t>(z) * nxy + x + nx * y] = r;
      }
  }
  std::vector<int> index(response.size());
  TMath::Sort(N, response.data(), index.data(), true);
  // The share is taken of all voxels: N = 1000 and fraction 0.25 give 250 points. The clamp keeps
  // n within the index array for fractions below 0 or above 1.
  const int n = std::clamp(static_cast<int>(std::trunc(N * fraction)), 0, N);
  auto points = std::make_unique<TMatrixD>(4, n);
  for (int k = 0; k < n; ++k) {
    const int i = index[k];
    // With nx = 10 and ny = 8, index 173 leaves 13 within its slice, so x = 3, y = 1 and z = 2.
    SetPoint(*points, k, i % nxy % nx, i % nxy / nx, i / nxy);
  }
  return points;
}

std::unique_ptr<TMatrixD> TCoregUtils::GetVoxelsAboveThreshold(TImageVolume *v, short threshold) {
  const int nx = v->GetNX(), ny = v->GetNY(), nz = v->GetNZ();
  short **slices = v->GetPixelPtr();
  // The slice pointer is tested before the voxel is read, so null slices add no points. A value
  // equal to the threshold does not count.
  auto above = [&](int x, int y, int z) { return slices[z] && v->GetFastValue(x + nx * y, z) > threshold; };
  int count = 0;
  for (int z = 0; z < nz && slices; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        count += above(x, y, z) ? 1 : 0;
  auto points = std::make_unique<TMatrixD>(4, count);
  int k = 0;
  // Uses the same test as the counting pass, so k ends at count and no column is left unfilled.
  for (int z = 0; z < nz && slices; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        if (above(x, y, z))
          SetPoint(*points, k++, x, y, z);
  return points;
}

std::unique_ptr<TImageVolume> TCoregUtils::GetReSampledVolume(WinDomainInterface *domain, double dx,
                                                              double dy, double dz) {
  TImageVolume src(domain, nullptr, false);
  auto dst = std::make_unique<TImageVolume>(nullptr, nullptr);
  dst->SetWinDomain(domain);
  dst->GetTransformation() = src.GetTransformation();
  TMatrixD &scale = dst->GetTransformation().GetScale();
  // The source voxel sizes must be read before the next lines overwrite them with the new ones.
  const double sx = scale(0, 0), sy = scale(1, 1), sz = scale(2, 2);
  scale(0, 0) = dx;
  scale(1, 1) = dy;
  scale(2, 2) = dz;
  // A partial voxel at the far end is dropped: 10 slices of size 3 resampled to 4 give 7.5, so 7.
  const int nx = static_cast<int>(std::trunc(src.GetNX() * src.GetDimX() / dx));
  const int ny = static_cast<int>(std::trunc(src.GetNY() * src.GetDimY() / dy));
  const int nz = static_cast<int>(std::trunc(src.GetNZ() * src.GetDimZ() / dz));
  dst->SetPaddedNs(nx, ny, nz);
  dst->SetNs(nx, ny, nz);
  // The limits are the last voxel of each axis: the volume's scans read up to them.
  dst->SetXLimits(0, nx - 1);
  dst->SetYLimits(0, ny - 1);
  dst->SetZLimits(0, nz - 1);

  const int count = nx * ny * nz;
  TMatrixD positions(4, count);
  for (int z = 0, i = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x, ++i) {
        // Turns an output index into a fractional source index: with dx = 2 and sx = 0.5, x = 3
        // samples source position 12.
        positions(0, i) = x * dx / sx;
        positions(1, i) = y * dy / sy;
        positions(2, i) = z * dz / sz;
        positions(3, i) = 1.0;
      }
  std::vector<short> buffer(static_cast<size_t>(count));
  TCoregInterpolator interpolator(buffer.data(), &src, &positions);
  interpolator.Update();

  // The new slices point into the buffer until the volume takes its own copies.
  short **slices = new short *[nz > 0 ? nz : 1];
  // Each slice is one run of nx * ny values because the positions were listed with x fastest and z
  // slowest.
  for (int z = 0; z < nz; ++z)
    slices[z] = buffer.data() + static_cast<size_t>(z) * nx * ny;
  dst->SetPixelPtr(slices);
  // Must come before the return, which frees the buffer.
  dst->SetOwnership();
  return dst;
}
