#pragma once
// Samples the moving volume of an inter-series registration at a set of
// points (rows 0, 1, 2 of a matrix: x, y, z in the volume's voxel units, one
// column per point) into one 16-bit value per point, with the interpolation
// method of the co-registration settings: 0 linear, 1 cubic, 5 nearest
// neighbour. Points whose neighbourhood leaves the volume give 0. Nothing is
// owned.

#include "matrixkit/TMatrixD.h"

class TImageVolume;

class TCoregInterpolator {
public:
  TCoregInterpolator(short *output, TImageVolume *volume, TMatrixD *points);
  TCoregInterpolator(const TCoregInterpolator &) = default;
  TCoregInterpolator &operator=(const TCoregInterpolator &) = default;
  ~TCoregInterpolator() = default;

  // Any other method throws "Unknown interpolation method specified.".
  void Update();
  short *Output() const { return output; }

private:
  TImageVolume *volume;
  TMatrixD *points;
  short *output;
};
