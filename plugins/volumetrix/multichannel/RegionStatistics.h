#pragma once
// The statistics of the voxels inside a slice region, as the region tools
// hand them to the multi-channel domain: mean, deviation (n - 1), median,
// extremes, area in the plane and volume. Headless.

#include "regionkit/ROIstruct.h"

#include <list>

struct RegionGeometry {
  // Voxel sizes in mm.
  double vx = 1, vy = 1, vz = 1;
  // 0: the plane is y-z, 1: x-z, otherwise x-y.
  int axis = 2;
  double pixelArea() const { return axis == 0 ? vy * vz : axis == 1 ? vx * vz : vx * vy; }
};

// values: the counted voxels; maxStart: where the maximum starts (0 for the
// rectangle, -1000 for the outlines; the minimum starts at 10000).
void ComputeRegionStatistics(std::list<double> &values, const RegionGeometry &geometry, double maxStart,
                             ROIstruct &out);

// The voxel box of a rectangle's bounds (mm): each bound truncated to whole
// millimetres, divided by the voxel size and truncated, clamped to the volume.
void BoxVoxelRange(const double bounds[6], const int dims[3], const double size[3], int lo[3], int hi[3]);
