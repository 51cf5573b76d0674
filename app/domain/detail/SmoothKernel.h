#pragma once
// The one-axis kernel of the domain's Gaussian smoothing.

#include <vector>

namespace app::detail {

// A centred kernel for a width at half height of `fwhh` mm on voxels of
// `voxel` mm: half-width h = floor(3 fwhh / voxel + 0.5), sigma = fwhh /
// (voxel 2.3548...) voxels, 2h + 1 weights summing to 1. A width of 0 gives
// the single weight 1.
std::vector<float> GaussKernel(float fwhh, float voxel, int &halfWidth, double *sigma = nullptr);

} // namespace app::detail
