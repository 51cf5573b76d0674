/*
 * Both classes need Init first: it sets the cumulative fractions on the input, has the input
 * evaluate them and creates the output volume the other steps write to. The input's voxels are
 * only read. In the edge class the mean must come before sigma, since sigma measures spread around
 * it, and both before FindInnerRegion, whose noise level is built from them. Process keeps that
 * order but ends with FindEdge, which tests for values above 0 and needs neither; a caller who
 * wants the inner region asks for it separately.
 */
#include "plugins/skullstrip/TEdgeDetectionUnit.h"

#include "utilities/MessageSink.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

TEdgeDetectionUnit::TEdgeDetectionUnit(const ImageList *images, const ImageGeometry *geometry)
    : fOwned(std::make_unique<TMeasuredImageVolume>(images, geometry)), fInput(fOwned.get()) {}

// fOwned stays empty here, so the caller's volume must outlive this object, and Init changes that
// volume's cumulative fractions.
TEdgeDetectionUnit::TEdgeDetectionUnit(TMeasuredImageVolume *volume) : fInput(volume) {}

TEdgeDetectionUnit::~TEdgeDetectionUnit() = default;

void TEdgeDetectionUnit::Init() {
  fInput->SetLowerCumulativeFrac(0.7);
  fInput->SetUpperCumulativeFrac(1.0);
  fInput->Init();
  fOutput = std::make_unique<TMeasuredImageVolume>(*fInput, static_cast<short>(0));
}

void TEdgeDetectionUnit::Process() {
  CalculateSubThrMean();
  CalculateSubThrSigma();
  FindEdge();
}

void TEdgeDetectionUnit::CalculateSubThrMean() {
  const short lo = fInput->GetLowCumulativeThr();
  double sum = 0;
  long long n = 0;
  for (int z = 0; z < fInput->GetNZ(); ++z)
    for (int y = 0; y < fInput->GetNY(); ++y)
      for (int x = 0; x < fInput->GetNX(); ++x) {
        const short v = fInput->GetValue(x, y, z);
        if (v < lo) {
          sum += v;
          ++n;
        }
      }
  // The guard avoids a division by zero when no voxel lies strictly below the threshold; voxels
  // equal to it are not counted.
  fSubThrMean = n ? sum / static_cast<double>(n) : 0.0;
}

void TEdgeDetectionUnit::CalculateSubThrSigma() {
  const short lo = fInput->GetLowCumulativeThr();
  double sum = 0;
  long long n = 0;
  for (int z = 0; z < fInput->GetNZ(); ++z)
    for (int y = 0; y < fInput->GetNY(); ++y)
      for (int x = 0; x < fInput->GetNX(); ++x) {
        const short v = fInput->GetValue(x, y, z);
        if (v < lo) {
          sum += (v - fSubThrMean) * (v - fSubThrMean);
          ++n;
        }
      }
  // Divides by n, not n - 1, so the values 2, 4 and 6 with mean 4 give sqrt(8 / 3), about 1.63.
  fSubThrSigma = n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

void TEdgeDetectionUnit::FindEdge() {
  const int nx = fInput->GetNX(), ny = fInput->GetNY();
  for (int z = 0; z < fInput->GetNZ(); ++z) {
    auto mark = [&](int x, int y) { fOutput->SetValue(x, y, z, fEdgePixValue); };
    auto positive = [&](int x, int y) { return fInput->GetValue(x, y, z) > 0; };
    // Each scan stops at its first hit, so the row 0 0 5 9 0 3 0 marks x = 2 and x = 5 and ignores
    // the gap between them. A row without positive voxels marks nothing.
    for (int y = 0; y < ny; ++y) {
      for (int x = 0; x < nx; ++x)
        if (positive(x, y)) {
          mark(x, y);
          break;
        }
      for (int x = nx - 1; x >= 0; --x)
        if (positive(x, y)) {
          mark(x, y);
          break;
        }
    }
    for (int x = 0; x < nx; ++x) {
      for (int y = 0; y < ny; ++y)
        if (positive(x, y)) {
          mark(x, y);
          break;
        }
      for (int y = ny - 1; y >= 0; --y)
        if (positive(x, y)) {
          mark(x, y);
          break;
        }
    }
  }
}

void TEdgeDetectionUnit::FindInnerRegion() {
  // Adding 0.5 before floor rounds to the nearest whole number: mean 12.4, sigma 3.1 and 3 sigmas
  // give 21.7, so level 22, and a voxel needs at least 23 to count as above.
  const double level = std::floor(fNSigmas * fSubThrSigma + fSubThrMean + 0.5);
  const int nx = fInput->GetNX(), ny = fInput->GetNY();
  std::vector<char> selected(static_cast<size_t>(nx) * ny);
  for (int z = 0; z < fInput->GetNZ(); ++z) {
    // The mask is shared by all slices, so it must be filled again before the scans clear the
    // outside of this one.
    std::fill(selected.begin(), selected.end(), 1);
    auto sel = [&](int x, int y) -> char & { return selected[x + static_cast<size_t>(y) * nx]; };
    auto above = [&](int x, int y) { return fInput->GetValue(x, y, z) > level; };
    for (int y = 0; y < ny; ++y) {
      for (int x = 0; x < nx && !above(x, y); ++x)
        sel(x, y) = 0;
      for (int x = nx - 1; x >= 0 && !above(x, y); --x)
        sel(x, y) = 0;
    }
    // The column scans test the voxels, not the mask, so a voxel stays selected only if it is
    // enclosed along both its row and its column. Dark holes enclosed that way are kept.
    for (int x = 0; x < nx; ++x) {
      for (int y = 0; y < ny && !above(x, y); ++y)
        sel(x, y) = 0;
      for (int y = ny - 1; y >= 0 && !above(x, y); --y)
        sel(x, y) = 0;
    }
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        if (sel(x, y))
          fOutput->SetValue(x, y, z, fEdgePixValue);
  }
}

TNoiseRemoverUnit::TNoiseRemoverUnit(const ImageList *images, const ImageGeometry *geometry)
    : fOwned(std::make_unique<TMeasuredImageVolume>(images, geometry)), fInput(fOwned.get()) {}

TNoiseRemoverUnit::TNoiseRemoverUnit(TMeasuredImageVolume *volume) : fInput(volume) {}

TNoiseRemoverUnit::~TNoiseRemoverUnit() = default;

void TNoiseRemoverUnit::Init() {
  fInput->SetLowerCumulativeFrac(0.8);
  fInput->SetUpperCumulativeFrac(1.0);
  fInput->Init();
  fOutput = std::make_unique<TMeasuredImageVolume>(*fInput, true);
}

void TNoiseRemoverUnit::Process() {
  if (fMode == 0)
    RemoveByCumulativeLimits();
}

void TNoiseRemoverUnit::RemoveByCumulativeLimits() {
  const short lo = fInput->GetLowCumulativeThr(), up = fInput->GetUpCumulativeThr();
  char text[96];
  std::snprintf(text, sizeof text, "LowCumulativeThr = %d\tUpCumulativeThr = %d", lo, up);
  showGeneralMessage(itInformation, dtOK, "Velmorane", text);
  for (int z = 0; z < fInput->GetNZ(); ++z)
    for (int y = 0; y < fInput->GetNY(); ++y)
      for (int x = 0; x < fInput->GetNX(); ++x) {
        const short v = fInput->GetValue(x, y, z);
        // Both limits belong to the window: with 40 and 900, the values 39 and 901 are overwritten
        // while 40 and 900 stay as Init left them in the output.
        if (v < lo || v > up)
          fOutput->SetValue(x, y, z, fZeroValue);
      }
}
