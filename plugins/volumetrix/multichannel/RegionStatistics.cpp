/*
 * Reduces a list of voxel values to the figures of an ROIstruct, and turns a box in millimetres
 * into inclusive voxel indices.
 */
#include "plugins/volumetrix/multichannel/RegionStatistics.h"

#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>

void ComputeRegionStatistics(std::list<double> &values, const RegionGeometry &g, double maxStart,
                             ROIstruct &out) {
  double sum = 0, squares = 0, mx = maxStart, mn = 10000;
  for (double v : values) {
    sum += v;
    squares += v * v;
    mx = std::max(mx, v);
    mn = std::min(mn, v);
  }
  const double n = static_cast<double>(values.size());
  out = ROIstruct{};
  out.count = static_cast<int>(values.size());
  // An empty list leaves with count 0 here, before the division by n.
  if (values.empty())
    return;
  const double mean = sum / n;
  double sd = 0;
  if (values.size() >= 2) {
    const double q = (squares - n * mean * mean) / (n - 1);
    // Rounding can leave a tiny negative quotient for equal values.
    sd = q > 0 ? std::sqrt(q) : q;
  }
  out.mean = static_cast<float>(mean);
  out.sd = static_cast<float>(sd);
  out.max = static_cast<float>(mx);
  out.min = static_cast<float>(mn);
  out.median = static_cast<float>(MathUtils::GetMedianValue(&values));
  out.area = static_cast<float>(n * g.pixelArea());
  out.volume = static_cast<float>(n * g.vx * g.vy * g.vz / 1000.0);
}

void BoxVoxelRange(const double bounds[6], const int dims[3], const double size[3], int lo[3], int hi[3]) {
  for (int a = 0; a < 3; ++a) {
    const double s = size[a] > 0 ? size[a] : 1.0;
    // The low end is clamped only from below and the high end only from above, so a box wholly
    // outside the volume gives lo > hi. A bound of 12.9 mm with 2.5 mm voxels becomes 12, then
    // 4.8, then index 4.
    lo[a] = std::max(0, static_cast<int>(static_cast<int>(bounds[2 * a]) / s));
    hi[a] = std::min(dims[a] - 1, static_cast<int>(static_cast<int>(bounds[2 * a + 1]) / s));
  }
}
