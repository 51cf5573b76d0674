#pragma once
// Parameters of a Gaussian smoothing of the current images: the widths at half
// height (mm) the smoothing dialog writes, and the voxel size (mm) the caller
// fills in before opening it.

struct GaussSmoothStruct {
  float fwhhX = 0, fwhhY = 0, fwhhZ = 0;    // across, down, slice
  float voxelX = 0, voxelY = 0, voxelZ = 0; // along the same axes
};
