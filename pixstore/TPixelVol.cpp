/*
 * Allocates, clears and frees one contiguous array of floats that the object owns, and hands out
 * slice pointers into it.
 */
#include "pixstore/TPixelVol.h"

#include <algorithm>
#include <new>

TPixelVol::TPixelVol(int x, int y, int z)
    : maxValue(0.0f), minValue(0.0f), xdim(x), ydim(y), zdim(z), slice(x * y), count(x * y * z),
      voxels(nullptr) {
  if (x < 0 || y < 0 || z < 0)
    throw "Memory allocation error in TPixelVol";
  voxels = new (std::nothrow) float[static_cast<size_t>(count)]();
  if (!voxels)
    throw "Memory allocation error in TPixelVol";
}

TPixelVol::~TPixelVol() { delete[] voxels; }

void TPixelVol::reset() { std::fill(voxels, voxels + count, 0.0f); }

float *TPixelVol::getSlice(int z) {
  // The product is formed in 64 bits, so a large z cannot wrap back into range.
  const long long start = static_cast<long long>(z) * slice;
  return start >= 0 && start < count ? voxels + start : nullptr;
}
