// The DCE unit's steps over all records at once: the brain mask before the
// per-pixel loop; vessel and outlier removal and the map value limits after it.

#include "plugins/ktransmap/DCEUnit.h"

#include "parameters/MCAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/ImageGeometry.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/ktransmap/TVesselClusterUnit.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// A failed two-compartment fit's chi-square.
constexpr float kFailedFit = 1.0e20f;

// Returns a reference so that removeOutliers can change the record in place. Each code other than
// 0 to 7 lands on chiSq, so 12 works here, but 8 to 11 must not be passed.
float &Field(PermModelParam &r, int code) {
  switch (code) {
  case 0:
    return r.Ktrans;
  case 1:
    return r.kep;
  case 2:
    return r.ve;
  case 3:
    return r.vp;
  case 4:
    return r.bloodFlow;
  case 5:
    return r.arrivalTime;
  case 6:
    return r.washIn;
  case 7:
    return r.washOut;
  default:
    return r.chiSq;
  }
}

} // namespace

// Thresholds the volume at noiseLevel, usually keeps just the region connected to the centre, and
// writes the result to each record's excluded flag. On an early return the flags stay as they
// were.
void DCEUnit::extractBrain() {
  const PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  if (!domain)
    return;
  TImageVolume volume(domain, nullptr, true);
  int nx = 0, ny = 0, nz = 0;
  volume.GetNs(nx, ny, nz);
  if (!s.fDoAllSlices)
    nz = std::min(nz, 1);
  const long plane = static_cast<long>(nx) * ny;
  const long size = plane * nz;
  if (size <= 0)
    return;
  const ImageGeometry *geometry = domain->getSeriesGeometry();
  const bool reversed = geometry && geometry->needSliceReordering;

  std::vector<uint8_t> mask(static_cast<size_t>(size), 0);
  for (int z = 0; z < nz; ++z) {
    const int zz = reversed ? nz - 1 - z : z;
    for (long i = 0; i < plane; ++i)
      mask[static_cast<size_t>(zz * plane + i)] = volume.GetFastValue(static_cast<int>(i), zz) > noiseLevel;
  }

  const TBatchAttrib &batch = *TBatchAttrib::GetInstance();
  // The connected region is searched unless a batch run has bNoiseSeedGrow off, or the data are
  // multi-channel with a voiAnalysisScope other than 2. In those cases the plain threshold is the
  // mask.
  const bool connect = !(batch.bRunning && !batch.bNoiseSeedGrow) &&
                       !(multiChannel && MCAttrib::GetInstance()->voiAnalysisScope != 2);
  if (connect) {
    // The search starts at the central voxel, for 256 x 256 x 20 index 10 * 65536 + 128 * 256 +
    // 128 = 688256, and moves forward in memory order to the first voxel above the noise. Voxels
    // before the centre are not tried as seeds.
    long seed = (ny / 2) * static_cast<long>(nx) + nx / 2 + (nz / 2) * plane;
    while (seed < size && !mask[static_cast<size_t>(seed)])
      ++seed;
    if (seed >= size) {
      Notify("Cannot find valid seed point in brain extractor", true);
      return;
    }
    // The region of face neighbours connected to the seed, within the volume.
    std::vector<long> region{seed};
    // Clearing a voxel when it is queued marks it as visited, so each one enters the region once
    // and the loop ends.
    mask[static_cast<size_t>(seed)] = 0;
    auto visit = [&](long n) {
      if (mask[static_cast<size_t>(n)]) {
        mask[static_cast<size_t>(n)] = 0;
        region.push_back(n);
      }
    };
    // region is both the queue and the result. It grows while being walked, so the loop uses an
    // index and copies the element; an iterator or reference could dangle after push_back.
    for (size_t k = 0; k < region.size(); ++k) {
      const long c = region[k];
      const long z = c / plane, inPlane = c % plane;
      const long x = inPlane % nx, y = inPlane / nx;
      // The border tests keep neighbours from wrapping: at x = 0, c - 1 is a valid index but
      // belongs to the end of the previous row.
      if (x > 0)
        visit(c - 1);
      if (x + 1 < nx)
        visit(c + 1);
      if (y + 1 < ny)
        visit(c + nx);
      if (y > 0)
        visit(c - nx);
      if (z > 0)
        visit(c - plane);
      if (z + 1 < nz)
        visit(c + plane);
    }
    // By now the mask holds just the voxels the region did not reach; they are wiped and the
    // region is written back.
    std::fill(mask.begin(), mask.end(), 0);
    for (long c : region)
      mask[static_cast<size_t>(c)] = 1;
  }

  const long records = static_cast<long>(params.size());
  if (sliceCount == 1 && nz >= 2) {
    const nImage *first = (*sliceGroups)[0]->First();
    // A single analysed slice takes its own plane of the volume. sliceNo counts from 1, so 5
    // selects plane 4, and with 20 planes a 25 is held at plane 19.
    const int zz = std::clamp(first->sliceNo - 1, 0, nz - 1);
    for (long i = 0; i < std::min(plane, records); ++i)
      params[static_cast<size_t>(i)].excluded = mask[static_cast<size_t>(zz * plane + i)] == 0;
  } else {
    for (long j = 0; j < std::min(size, records); ++j)
      params[static_cast<size_t>(j)].excluded = mask[static_cast<size_t>(j)] == 0;
  }
}

void DCEUnit::maskVessels() {
  if (params.empty())
    return;
  // The object is not used again, so its whole effect on the records comes from its construction
  // and destruction.
  TVesselClusterUnit vessels(params.data(), static_cast<unsigned>(totalPixels), width, height);
}

// Cuts high values map by map: fSpikeCutoff is a percentage, so 98 is passed on as the fraction
// 0.98. Values above the cutoff become 0 or the cutoff itself, depending on fSetOutliersToZero.
// Codes 8 to 11 are left as they are.
void DCEUnit::removeOutliers() {
  const PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  const float fraction = static_cast<float>(s.fSpikeCutoff / 100.0);
  const size_t n = params.size();
  if (n == 0)
    return;
  std::vector<float> buffer(n);
  for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 12}) {
    bool anyPositive = false;
    for (size_t j = 0; j < n; ++j) {
      // The search works on a copy, so whatever it does to its input leaves the records in place.
      buffer[j] = Field(params[j], code);
      anyPositive = anyPositive || buffer[j] > 0;
    }
    // No positive value: no percentile to cut at.
    if (!anyPositive)
      continue;
    const float cutoff = MathUtils::eliminateOutlayers(buffer.data(), static_cast<unsigned>(n), fraction);
    for (PermModelParam &r : params) {
      float &v = Field(r, code);
      if (v > cutoff)
        v = s.fSetOutliersToZero ? 0.0f : cutoff;
    }
  }
}

// Widens limits over all records and brings the records into the form the maps show. Without an
// AIF record the zero defaults make each normalisation a no-op: the divisors fail their tests and
// ttp loses 0.
void DCEUnit::setPixelValueLimits() {
  const PermModelParam a = aifParam ? *aifParam : PermModelParam();
  auto take = [this](int code, float v) {
    pPixMaxMin &l = limits[static_cast<size_t>(code)];
    l.minValue = std::min(l.minValue, v);
    l.maxValue = std::max(l.maxValue, v);
  };
  // Applied before take, so that negative values don't stretch the range. Arrival time, washIn,
  // washOut, ttp and auc are taken with their sign.
  auto positive = [](float &v) {
    if (v < 0)
      v = 0;
  };
  for (PermModelParam &r : params) {
    positive(r.Ktrans);
    take(0, r.Ktrans);
    positive(r.kep);
    take(1, r.kep);
    positive(r.ve);
    take(2, r.ve);
    positive(r.vp);
    take(3, r.vp);
    positive(r.bloodFlow);
    take(4, r.bloodFlow);
    take(5, r.arrivalTime);
    if (normaliseToAIF && a.washIn > 0)
      r.washIn /= a.washIn;
    take(6, r.washIn);
    take(7, r.washOut);
    if (normaliseToAIF)
      r.ttp -= a.ttp;
    take(8, r.ttp);
    if (normaliseToAIF && a.auc > 0)
      r.auc /= a.auc;
    take(9, r.auc);
    if (normaliseToAIF && a.peak > 0)
      r.peak /= a.peak;
    positive(r.peak);
    take(10, r.peak);
    take(11, static_cast<float>(r.model));
    // A failed fit has no error to show; its marker would swamp the scale.
    if (r.chiSq >= kFailedFit)
      r.chiSq = 0;
    take(12, r.chiSq);
  }
}
