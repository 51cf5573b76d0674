#pragma once
// Region growing for the lesion mask: from a seed voxel of a structural
// series, every voxel connected to it (8 neighbours in a slice, 26 in the
// volume) whose value lies within a tolerance of the mean value around the
// seed, within a radius of the seed and, optionally, within a box. Works in
// image layout: slice = image of the list, rows downwards. Headless; main
// thread only.

#include <memory>
#include <vector>

class ImageList;
class TImageVolume;
class WinDomainInterface;

class SeedGrower {
public:
  // The volume is taken over the list's images (not copied) with the
  // domain's series geometry, which tells whether its slices are reordered.
  SeedGrower(WinDomainInterface *domain, ImageList *images);
  ~SeedGrower();
  SeedGrower(const SeedGrower &) = delete;
  SeedGrower &operator=(const SeedGrower &) = delete;

  // The seed at column x, row y of image `slice`; the reference value is the
  // mean value of the (2r + 1)^2 pixels around it that lie in the image.
  void setRef(int slice, int x, int y, int radius);
  // Marks the seed's region in out (all voxels in 3D, the seed's slice in
  // 2D; zeroed here). voi: column, row and image bounds, both ends included,
  // or null.
  void seed_growing(bool *out, int range, int thres, bool is3D, int sens, const int *voi);

  float getReference() const { return reference; }
  // The tolerance and radius the last growing used.
  double getTolerance() const { return tolerance; }
  double getRadius() const { return radius; }
  int getSeedSlice() const { return seedSlice; }
  int getSeedX() const { return seedX; }
  int getSeedY() const { return seedY; }
  // Number of voxels in the last result.
  int getRegionSize() const { return static_cast<int>(seeds.size()); }
  int xDim() const { return nx; }
  int yDim() const { return ny; }
  int zDim() const { return nz; }

private:
  double valueOf(short stored) const;

  std::unique_ptr<TImageVolume> volume;
  int nx = 0, ny = 0, nz = 0;
  float reference = 0;
  int total = 0, sliceSize = 0;
  std::vector<int> seeds;
  int seedIndex = 0, seedX = 0, seedY = 0, seedSlice = 0;
  bool vendorScaling = false;
  float scaling[4] = {1, 1, 0, 0};
  float pixelScale = 1;
  bool reordered = false;
  double tolerance = 0, radius = 0;
  std::vector<unsigned char> visit;
};
