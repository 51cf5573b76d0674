#pragma once
// A plain float voxel volume, x fastest, then y, then z. Only the linear
// index is range-checked, so (xdim, 0, 0) is voxel (0, 1, 0).

// The 26 linear offsets of the 3 x 3 x 3 neighbourhood for row length w and
// slice size s: the 6 face neighbours first, then the 4 in-plane diagonals,
// then the rest; the first 18 are the face and edge neighbours.
inline void LinearNeighbourOffsets(int w, int s, int out[26]) {
  const int table[26] = {-1,         1,         -w,        w,         -s,         s,          -w - 1,
                         -w + 1,     w - 1,     w + 1,     -s - w,    -s - 1,     -s + 1,     -s + w,
                         s - w,      s - 1,     s + 1,     s + w,     -s - w - 1, -s - w + 1, -s + w - 1,
                         -s + w + 1, s - w - 1, s - w + 1, s + w - 1, s + w + 1};
  for (int i = 0; i < 26; ++i)
    out[i] = table[i];
}

class TPixelVol {
public:
  // Voxels start at 0. A failed allocation throws the C string
  // "Memory allocation error in TPixelVol".
  TPixelVol(int x, int y, int z);
  // Copies would free the voxels twice or share them unseen: forbidden.
  TPixelVol(const TPixelVol &) = delete;
  TPixelVol &operator=(const TPixelVol &) = delete;
  ~TPixelVol();

  void reset();
  float *getPxPtr() { return voxels; }
  const float *getPxPtr() const { return voxels; }
  int xDim() const { return xdim; }
  int yDim() const { return ydim; }
  int zDim() const { return zdim; }
  int volSize() const { return count; }
  int sliceSize() const { return slice; }
  // Null when slice z starts outside the array.
  float *getSlice(int z);
  float getPx(int x, int y, int z) const { return getPxAtIdx(x + y * xdim + z * slice); }
  float getPxAtIdx(int i) const { return i >= 0 && i < count ? voxels[i] : 0.0f; }
  void setPx(int x, int y, int z, float v) { setPxAtIdx(x + y * xdim + z * slice, v); }
  void setPxAtIdx(int i, float v) {
    if (i >= 0 && i < count)
      voxels[i] = v;
  }

  // Set by the creator (1 and 0 for masks); not touched by the constructor.
  float maxValue;
  float minValue;

private:
  int xdim, ydim, zdim;
  int slice;
  int count;
  float *voxels;
};
