/*
 * Turns each point column into one clamped 16-bit sample by nearest voxel, linear or cubic
 * weighting. Update clears the output first, so a point that is skipped later simply keeps its 0.
 * The method is read from the shared settings on every call, and the pointers given to the
 * constructor must stay valid until Update returns.
 */
#include "plugins/aligner/TCoregInterpolator.h"

#include "parameters/TCoregAttrib.h"
#include "pixstore/TImageVolume.h"
#include "platform/rtl/Exception.h"
#include "utilities/geometry/InterpKernels.h"

#include <algorithm>
#include <cmath>

namespace {

using utilities::detail::SliceGrid;

// The cast drops the fraction toward zero, so 12.9 becomes 12 and -0.5 becomes 0.
short ToShort(double v) { return static_cast<short>(static_cast<int>(std::clamp(v, -32768.0, 32767.0))); }

// floor(c) when c lies near the grid of n voxels; false for anything farther
// (and NaN), which no method reads.
bool Floor(double c, int n, int &i) {
  // The range test precedes the cast because converting a double that an int cannot hold is
  // undefined.
  if (!(c > -4.0 && c < n + 4.0))
    return false;
  i = static_cast<int>(std::floor(c));
  return true;
}

} // namespace

TCoregInterpolator::TCoregInterpolator(short *out, TImageVolume *vol, TMatrixD *pts)
    : volume(vol), points(pts), output(out) {}

void TCoregInterpolator::Update() {
  const int n = points ? points->GetNcols() : 0;
  if (n > 0)
    std::fill(output, output + n, short(0));
  // Checked even when there are no points, so a bad setting always throws.
  const int method = TCoregAttrib::GetInstance()->GetInterpolationMethod();
  if (method != TCoregAttrib::eLinear && method != TCoregAttrib::eCubic &&
      method != TCoregAttrib::eNearestNeighbour)
    throw plat::Exception("Unknown interpolation method specified.");
  if (n == 0)
    return;
  if (points->GetNrows() < 3)
    throw plat::Exception("TCoregInterpolator::Update(): The points need x, y and z rows.");
  // The matrix is read row after row: n x values, then n y values, then n z values.
  const double *px = points->GetMatrixArray(), *py = px + n, *pz = py + n;
  const int NX = volume->GetPaddedNX(), NY = volume->GetPaddedNY(), NZ = volume->GetPaddedNZ();
  short *const *slices = volume->GetPixelPtr();
  if (!slices)
    return;
  const SliceGrid grid{slices, NX, NY, NZ};
  const utilities::detail::OutsideValue<SliceGrid> linear{grid, 0.0f};

  for (int k = 0; k < n; ++k) {
    const double x = px[k], y = py[k], z = pz[k];
    int ix, iy, iz;
    if (method == TCoregAttrib::eNearestNeighbour) {
      // The voxel nearest the point, 0 outside the volume.
      if (Floor(x + 0.5, NX, ix) && Floor(y + 0.5, NY, iy) && Floor(z + 0.5, NZ, iz))
        output[k] = volume->GetValue(ix, iy, iz);
      continue;
    }
    if (!Floor(x, NX, ix) || !Floor(y, NY, iy) || !Floor(z, NZ, iz))
      continue;
    if (method == TCoregAttrib::eLinear) {
      // The cell needs voxel ix + 1 too, so with NX = 10 a point at exactly x = 9 stays 0.
      if (ix < 0 || ix > NX - 2 || iy < 0 || iy > NY - 2 || iz < 0 || iz > NZ - 2)
        continue;
      output[k] = ToShort(utilities::detail::TriLinear<double>(linear, ix, iy, iz, x - ix, y - iy, z - iz));
      continue;
    }
    // The 4x4x4 neighbourhood from (ix - 1, iy - 1, iz - 1), one voxel clear of the far faces.
    if (ix - 1 < 0 || ix - 1 > NX - 5 || iy - 1 < 0 || iy - 1 > NY - 5 || iz - 1 < 0 || iz - 1 > NZ - 5)
      continue;
    bool present = true;
    // All four slices must exist; one missing slice leaves the point at 0.
    for (int c = iz - 1; c <= iz + 2; ++c)
      present = present && grid.HasSlice(c);
    if (!present)
      continue;
    double wx[4], wy[4], wz[4];
    utilities::detail::CatmullRomWeights(x - ix, wx);
    utilities::detail::CatmullRomWeights(y - iy, wy);
    utilities::detail::CatmullRomWeights(z - iz, wz);
    output[k] = ToShort(utilities::detail::TriCubic(grid, ix, iy, iz, wx, wy, wz));
  }
}
