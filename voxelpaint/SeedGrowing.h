#pragma once
// Region growing from a seed through the active images of a window domain:
// pixels join when their value lies within a tolerance of the seed's
// reference intensity and their distance from the seed stays within a
// radius. Neighbours are the 8 in-slice pixels (2D) or the 26 of the stack
// (3D); they never wrap across the edge of a row or a slice.

#include "pixstore/TImageVolume.h"
#include "pixstore/WinDomainInterface.h"

#include <cstdint>
#include <memory>
#include <vector>

class SeedGrowing {
public:
  // The volume holds the domain's active images as they are now.
  explicit SeedGrowing(WinDomainInterface *domain);
  SeedGrowing(const SeedGrowing &) = delete;
  SeedGrowing &operator=(const SeedGrowing &) = delete;
  ~SeedGrowing();

  // Sets the seed and its reference: the rounded mean over the
  // (2r + 1) x (2r + 1) window, clipped to the slice. False, changing
  // nothing, for a seed outside the volume.
  bool setRef(int slice, int x, int y, int radius);
  // Writes 1 for every grown pixel into mask (sliceSize bytes in 2D,
  // volumeSize in 3D) and 0 elsewhere. False without a valid seed.
  bool seed_growing(bool *mask, int range, int threshold, bool threeD, int sensitivity);

  // The tolerance and radius a growing uses.
  int16_t Tolerance(int threshold, int sensitivity) const;
  float Radius(int range, bool threeD) const;

  int nx = 0, ny = 0, nz = 0;
  int sliceSize = 0, volumeSize = 0;
  int16_t reference = 0;
  std::vector<int> growList;
  int seedIndex = 0, seedX = 0, seedY = 0, seedSlice = 0;
  int neighbourCount = 8;
  int neighbourOffsets[26] = {};

private:
  WinDomainInterface *domain;
  std::unique_ptr<TImageVolume> volume;
  bool seeded = false;
};
