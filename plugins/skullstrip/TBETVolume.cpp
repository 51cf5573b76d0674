/*
 * Derives the starting values for the surface fit from the voxels: a brightness threshold, then a
 * weighted centre and an equivalent-sphere radius that both depend on it. Init drives the steps
 * once, in a fixed order, and GetT refuses to answer before that. User settings can replace the
 * centre and the radius independently of each other.
 */
#include "plugins/skullstrip/TBETVolume.h"

#include "platform/rtl/Exception.h"
#include "plugins/skullstrip/TSegmentationAttrib.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

TBETVolume::TBETVolume(const ImageList *images, const ImageGeometry *geometry)
    : TMeasuredImageVolume(images, geometry) {
  Build();
}

TBETVolume::TBETVolume(const TBETVolume &other, const bool &copyData)
    : TMeasuredImageVolume(other, copyData), fT(other.fT) {}

TBETVolume::TBETVolume(const TBETVolume &other, const short &fillValue)
    : TMeasuredImageVolume(other, fillValue), fT(other.fT) {}

TBETVolume &TBETVolume::operator=(const TBETVolume &other) {
  if (this != &other) {
    TMeasuredImageVolume::operator=(other);
    fT = other.fT;
  }
  return *this;
}

TBETVolume::~TBETVolume() = default;

void TBETVolume::Build() { fT = 0; }

void TBETVolume::Init() {
  if (fInitState > 0)
    return;
  if (!fPixels)
    throw plat::Exception("Missing image array. Image volume could not be initialized.");
  // Order matters: fT is computed from the cumulative thresholds, and the centre and radius
  // searches both compare voxels with fT.
  FindThresholds();
  FindBrainNonBrainThreshold();
  FindCenterOfGravity();
  FindRadius();
  FindMedianIntensity();
  // Set last, so an exception in a step above does not mark the volume as initialised here.
  fInitState = 1;
}

short TBETVolume::FindBrainNonBrainThreshold() {
  const double t = fLowCumulativeThr + (static_cast<double>(fUpCumulativeThr) - fLowCumulativeThr) *
                                           TSegmentationAttrib::fgBrainMatterThreshold.load();
  // The fraction is dropped: limits 20 and 815 with a setting of 0.1 give 99.5, so fT is 99.
  fT = static_cast<short>(std::trunc(t));
  return fT;
}

const TVector3D<double> *TBETVolume::FindCenterOfGravity() {
  if (TSegmentationAttrib::fgUserDefinedCOG) {
    const auto cog = TSegmentationAttrib::GetCOG();
    fCenterOfGravity = cog ? std::make_unique<TVector3D<double>>(*cog) : nullptr;
    return fCenterOfGravity.get();
  }
  const double lo = fLowCumulativeThr, cap = static_cast<double>(fUpCumulativeThr) - fLowCumulativeThr;
  double sw = 0, sk = 0, sj = 0, si = 0;
  for (int i = 0; i < fNZ; ++i) {
    const short *slice = fPixels[i];
    if (!slice)
      continue;
    for (int j = 0; j < fNY; ++j) {
      const short *row = slice + static_cast<size_t>(j) * fPaddedNX;
      double rw = 0, rk = 0;
      for (int k = 0; k < fNX; ++k) {
        const short v = row[k];
        if (v > fT) {
          // With limits 100 and 900, a voxel of 300 weighs 200 and one of 2000 weighs only 800, so
          // very bright voxels cannot drag the centre.
          const double w = std::min(v - lo, cap);
          rw += w;
          rk += w * k;
        }
      }
      sw += rw;
      sk += rk;
      sj += rw * j;
      si += rw * i;
    }
  }
  // Avoids dividing by a zero weight sum; callers must expect null.
  if (sw == 0.0) {
    fCenterOfGravity.reset();
    return nullptr;
  }
  fCenterOfGravity =
      std::make_unique<TVector3D<double>>(sk / sw * GetDimX(), sj / sw * GetDimY(), si / sw * GetDimZ());
  return fCenterOfGravity.get();
}

void TBETVolume::FindRadius() {
  if (TSegmentationAttrib::fgUserDefinedRad) {
    fRadius = TSegmentationAttrib::fgR;
    return;
  }
  long long count = 0;
  for (int i = 0; i < fNZ; ++i) {
    const short *slice = fPixels[i];
    if (!slice)
      continue;
    for (int j = 0; j < fNY; ++j) {
      const short *row = slice + static_cast<size_t>(j) * fPaddedNX;
      for (int k = 0; k < fNX; ++k)
        count += row[k] > fT;
    }
  }
  // Unweighted, unlike the centre: each counted voxel adds its full volume. Solving V = 4/3·pi·r³
  // for r, 1,500,000 mm³ gives about 71 mm.
  const double v = static_cast<double>(count) * GetDimX() * GetDimY() * GetDimZ();
  fRadius = std::pow(0.75 * v / kPi, 1.0 / 3.0);
}

short TBETVolume::GetT() const {
  if (fInitState <= 0)
    throw plat::Exception("TBETVolume must be initialized.");
  return fT;
}
