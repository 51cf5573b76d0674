// Which voxels carry signal: the noise threshold, the batch run's noise
// level from the volume, and the region connected to the centre.

#include "plugins/decayfit/RelaxationUnit.h"

#include "parameters/TBatchAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/WinDomainInterface.h"

#include <algorithm>
#include <cmath>

// The given percentage of the detected level, rounded to the nearest integer: 15 percent of 50 is
// 7.5 and becomes 8.
int relaxation::LowCutoffLevel(int percent, int detected) {
  return static_cast<int>(std::floor(percent * detected * 0.01 + 0.5));
}

// Sets the noise test for a batch run. It has to come before extractBrain, which compares voxels
// with noiseLevel.
void RelaxationUnit::setBatchAnalysisOptions() {
  const TBatchAttrib &b = *TBatchAttrib::GetInstance();
  applyNoiseCutoff = true;
  // A cutoff of 0 percent turns the noise test off, and no level is searched for.
  if (b.bUseLowNoiseCutoff && b.iNoiseLowCutoff == 0) {
    applyNoiseCutoff = false;
    return;
  }
  if (!domain)
    return;
  TImageVolume volume(domain, nullptr, false);
  int lower = 0, upper = 0;
  volume.FindNoiseRange(lower, upper, domain->isMultiDim() ? -1 : 0, false);
  noiseLevel = static_cast<int16_t>(lower);
  // The user's percentage applies to the level just detected: 50 percent of 40 gives 20.
  if (b.bUseLowNoiseCutoff)
    noiseLevel = relaxation::LowCutoffLevel(b.iNoiseLowCutoff, noiseLevel);
}

// Finds the list by the address of the pixel buffer, not by its contents, so a copy of the same
// image is not found.
const ImageList *RelaxationUnit::ListHolding(const int16_t *pixels) const {
  for (const ImageList *list : *sliceLists)
    for (int k = 0; list && k < list->Count(); ++k)
      if (list->getItem(k)->pixels.get() == pixels)
        return list;
  return nullptr;
}

// Sets each record's excluded flag, 1 for voxels without signal. A threshold gives a mask, which
// can then be narrowed to the region connected to the centre.
void RelaxationUnit::extractBrain() {
  const TT1RelaxationAttrib &s1 = *TT1RelaxationAttrib::GetInstance();
  const TT2RelaxationAttrib &s2 = *TT2RelaxationAttrib::GetInstance();
  // 5D data is judged by the first image of each list alone, with no region growing. Lists without
  // pixels take up no records, and a pixel exactly at the level is kept.
  if (!t1Mode && s2.bIs5DData) {
    size_t index = 0;
    for (ImageList *list : *sliceLists) {
      nImage *image = list && list->Count() > 0 ? list->First() : nullptr;
      const int count = image ? image->pixelCount : 0;
      if (count == 0)
        continue;
      for (int j = 0; j < count && index + j < records.size(); ++j)
        records[index + j].excluded = image->pixels[j] < noiseLevel ? 1 : 0;
      index += static_cast<size_t>(std::max(count, 1));
    }
    return;
  }

  // The volume of the source window; without one, the lists' first images.
  std::unique_ptr<TImageVolume> volume;
  int nx = imageWidth, ny = imageHeight, nz = sliceCount;
  if (domain) {
    volume = std::make_unique<TImageVolume>(domain, nullptr, true);
    volume->GetNs(nx, ny, nz);
    if (!domain->isMultiDim())
      nz = 1;
  }
  const size_t plane = static_cast<size_t>(nx) * ny, total = plane * nz;
  std::vector<uint8_t> mask(total, 0);
  for (int z = 0; z < nz; ++z) {
    const int16_t *shown =
        volume ? volume->GetPixelPtr()[z] : (*sliceLists)[static_cast<size_t>(z)]->First()->pixels.get();
    // An inversion recovery passes its null at some inversion time, and the
    // level comes from one of them: in T1 mode a voxel is signal when any
    // time of its slice lifts it above the level.
    const ImageList *times = t1Mode ? ListHolding(shown) : nullptr;
    for (size_t i = 0; i < plane; ++i) {
      int v = shown[i];
      if (times) {
        v = std::abs(v);
        for (int k = 0; k < times->Count(); ++k) {
          const nImage *image = times->getItem(k);
          if (i < static_cast<size_t>(image->pixelCount))
            v = std::max(v, std::abs(static_cast<int>(image->pixels[i])));
        }
      }
      mask[z * plane + i] = v > noiseLevel ? 1 : 0;
    }
  }
  volume.reset();

  const bool extraction = t1Mode ? s1.bBrainExtraction : s2.bBrainExtraction;
  if (extraction && !(batchRun && !TBatchAttrib::GetInstance()->bNoiseSeedGrow)) {
    // The search begins at the centre voxel and, if that has no signal, runs on in memory order to
    // the next one that has.
    size_t seed =
        static_cast<size_t>(nx / 2) + static_cast<size_t>(ny / 2) * nx + static_cast<size_t>(nz / 2) * plane;
    while (seed < total && !mask[seed])
      ++seed;
    if (seed >= total) {
      // With no seed the excluded flags stay as they were.
      Notify("Cannot find valid seed point in brain extractor");
      return;
    }
    // Six neighbours in the volume: a row's ends and a slice's edges do not
    // meet the next row or slice.
    std::vector<uint32_t> queue;
    queue.push_back(static_cast<uint32_t>(seed));
    // Clearing a voxel as it is queued marks it as visited, so none enters twice and the queue
    // ends up as the list of the region.
    mask[seed] = 0;
    for (size_t q = 0; q < queue.size(); ++q) {
      // Taken by value, because a push in visit may move the queue's storage.
      const size_t g = queue[q];
      // With nx = 4 and ny = 3, index 17 is x = 1, y = 1, z = 1.
      const size_t x = g % nx, y = (g / nx) % ny, z = g / plane;
      auto visit = [&](size_t v) {
        if (mask[v]) {
          mask[v] = 0;
          queue.push_back(static_cast<uint32_t>(v));
        }
      };
      if (x > 0)
        visit(g - 1);
      if (x + 1 < static_cast<size_t>(nx))
        visit(g + 1);
      if (y + 1 < static_cast<size_t>(ny))
        visit(g + nx);
      if (y > 0)
        visit(g - nx);
      if (z > 0)
        visit(g - plane);
      if (z + 1 < static_cast<size_t>(nz))
        visit(g + plane);
    }
    // What is still set in the mask is signal not connected to the seed; only the queued voxels
    // are put back.
    std::fill(mask.begin(), mask.end(), 0);
    for (uint32_t v : queue)
      mask[v] = 1;
  }

  // One analysed slice against a whole volume: its one-based sliceNo picks the plane, so slice 3
  // reads plane 2. The clamp keeps an odd number inside the volume.
  if (sliceCount == 1 && nz >= 2) {
    const int k = currentImages->First()->sliceNo;
    const size_t offset = static_cast<size_t>(std::clamp(k - 1, 0, nz - 1)) * plane;
    for (size_t i = 0; i < plane && i < records.size(); ++i)
      records[i].excluded = static_cast<uint8_t>(1 - mask[offset + i]);
    return;
  }
  for (size_t i = 0; i < total && i < records.size(); ++i)
    records[i].excluded = static_cast<uint8_t>(1 - mask[i]);
}
