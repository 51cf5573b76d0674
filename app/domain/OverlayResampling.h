#pragma once
// One row of a window domain's plane resampled from another volume for an
// overlay: pixel i of row j of plane k takes the source at
// T * (ii, jj, k, 1), in source voxels, by nearest neighbour or tri-cubic
// interpolation. Every coordinate, pick and sample is computed as the direct
// evaluation of each pixel computes it; a row's coordinates, picks and
// interpolation weights are only taken together.

#include <cmath>
#include <cstdint>
#include <vector>

namespace app::detail {

// floor() for coordinates, without the library call.
inline double CoordinateFloor(double v) {
  if (!(v > -1e15 && v < 1e15))
    return std::floor(v);
  const double t = static_cast<double>(static_cast<int64_t>(v));
  return t > v ? t - 1.0 : t;
}

// The voxel a coordinate rounds to, or -1 outside the extent.
inline int RoundedVoxel(float c, int extent) {
  const double r = CoordinateFloor(static_cast<double>(c) + 0.5);
  return r >= 0 && r < extent ? static_cast<int>(r) : -1;
}

class OverlayRowSampler {
public:
  // T has rows and columns 1 to 4, as the domain keeps it; skipSlices (nz
  // flags, or null) marks source slices that give no values.
  OverlayRowSampler(float **T, const short *voxels, int nx, int ny, int nz, const bool *skipSlices,
                    bool nearest, int cols, bool mirrorColumns);

  // Row jj of plane k into out[0 .. cols): each pixel the source reaches
  // gets its value, the others 0. Returns how many were reached; their
  // smallest and largest values widen lo and hi (set from the first one
  // when any is false, which it becomes).
  int Row(int jj, int k, int16_t *out, bool &any, int16_t &lo, int16_t &hi);
  int Columns() const { return fCols; }

private:
  void Coordinates(float j1, float j2, float j3, float k1, float k2, float k3);
  // Whether a pixel at z takes nothing from the skipped source slices.
  bool SkippedSlice(float z) const;
  int Gather(int16_t *out, bool inside, bool &any, int16_t &lo, int16_t &hi) const;
  int Gather(const short *voxels, const int *index, int16_t *out, bool inside, bool &any, int16_t &lo,
             int16_t &hi) const;
  // The x voxels of a row whose y and z are fixed, at base + x (negative
  // outside); clears inside when one is outside.
  void PickColumns(float j1, float k1, int base, int *index, bool &inside) const;
  int16_t Cubic(int column, float x, float y, float z);

  float fT[3][4];
  const short *fVoxels;
  int fNx, fNy, fNz;
  const bool *fSkip;
  bool fNearest;
  int fCols;
  bool fMirror;
  bool fSmall; // every voxel index fits an int
  std::vector<float> fX, fY, fZ;
  std::vector<int> fIndex; // the voxel each pixel rounds to, negative outside
  // Where x depends on the column alone: the x voxels of every row.
  std::vector<int> fColumnIndex;
  bool fColumnsPicked = false, fColumnsInside = true;
  // Tri-cubic weights of the last coordinate seen, per column along x and
  // once along y and z: the weights depend on the coordinate alone.
  struct Weights {
    uint32_t key = 0;
    bool valid = false;
    float w[4] = {};
  };
  std::vector<Weights> fWx;
  Weights fWy, fWz;
};

} // namespace app::detail
