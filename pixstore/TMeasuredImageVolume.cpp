/*
 * Measures the bright object in a volume through a chain of voxel passes, each feeding the next.
 * Cumulative histograms give two intensity thresholds; these select and cap the weights for the
 * centre, the lower one alone decides the radius, and centre, radius and both thresholds pick the
 * sample for the median. Init() runs the chain and sets fInitState last, and the checked getters
 * throw until then. The two fractions steer the thresholds, so they must be set before Init(),
 * which returns at once when fInitState is already positive.
 */
#include "pixstore/TMeasuredImageVolume.h"

#include "platform/rtl/Exception.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kBins = 10000;
constexpr double kPi = 3.14159265358979323846;

inline long long RoundCount(double h) { return static_cast<long long>(std::floor(h + 0.5)); }

} // namespace

TMeasuredImageVolume::TMeasuredImageVolume(const ImageList *list, const ImageGeometry *geometry,
                                           int overlayIndex)
    : TImageVolume(list, geometry, overlayIndex, nullptr) {
  Build();
}

TMeasuredImageVolume::TMeasuredImageVolume(const TMeasuredImageVolume &src, const bool &owner)
    : TImageVolume(src, owner, "dummy") {
  Build();
  CopyMeasurements(src);
}

TMeasuredImageVolume::TMeasuredImageVolume(const TMeasuredImageVolume &src, const short &value)
    : TImageVolume(src, value) {
  Build();
  CopyMeasurements(src);
}

TMeasuredImageVolume::~TMeasuredImageVolume() = default;

TMeasuredImageVolume &TMeasuredImageVolume::operator=(const TMeasuredImageVolume &src) {
  if (this == &src)
    return *this;
  TImageVolume::operator=(src);
  CopyMeasurements(src);
  return *this;
}

// The centre sits in a unique_ptr, so it is cloned and the two objects never share one; a null
// centre in src clears the one here. fInitState is not handled here.
void TMeasuredImageVolume::CopyMeasurements(const TMeasuredImageVolume &src) {
  fCenterOfGravity =
      src.fCenterOfGravity ? std::make_unique<TVector3D<double>>(*src.fCenterOfGravity) : nullptr;
  fLowerCumulativeFrac = src.fLowerCumulativeFrac;
  fUpperCumulativeFrac = src.fUpperCumulativeFrac;
  fLowCumulativeThr = src.fLowCumulativeThr;
  fUpCumulativeThr = src.fUpCumulativeThr;
  fRadius = src.fRadius;
  fTM = src.fTM;
}

// The measurement members have no initialisers in the class, so the constructors rely on this call
// for their first values.
void TMeasuredImageVolume::Build() {
  fCenterOfGravity.reset();
  fLowerCumulativeFrac = 0.02f;
  fUpperCumulativeFrac = 0.98f;
  fLowCumulativeThr = 0;
  fUpCumulativeThr = 0;
  fRadius = 0.0;
  fTM = 0.0;
}

void TMeasuredImageVolume::Init() {
  if (fInitState > 0)
    return;
  if (!fPixels)
    throw plat::Exception(
        "TMeasuredImageVolume::Init(): Missing image array. Image volume could not be initialized.");
  FindThresholds();
  FindCenterOfGravity();
  FindRadius();
  FindMedianIntensity();
  // Set only after the four steps have returned, so an exception on the way keeps the getters
  // locked and lets Init() run again.
  fInitState = 1;
}

// Equal bounds ask for the full intensity range, and the bounds used are written back through lo
// and hi so the caller can convert bins to intensities. hist needs room for nbins values and is
// zeroed even when the call ends early with a count of 0.
void TMeasuredImageVolume::GetHistogram(double *hist, const int &nbins, short &lo, short &hi, int &count) {
  const short vmin = GetMin(true), vmax = GetMax(true);
  count = 0;
  std::fill(hist, hist + nbins, 0.0);
  if (lo == hi) {
    lo = vmin;
    hi = vmax;
  }
  if (lo == hi || !fPixels)
    return;
  const double range = static_cast<double>(hi) - lo;
  const double offset = (-static_cast<double>(lo) * nbins) / range;
  for (int z = fMinZ; z <= fMaxZ; ++z) {
    const short *s = fPixels[z];
    for (int y = fMinY; y <= fMaxY; ++y) {
      const short *row = s ? s + static_cast<size_t>(y) * fPaddedNX : nullptr;
      for (int x = fMinX; x <= fMaxX; ++x) {
        // A slice with a null pointer is counted as voxels of value 0, not skipped.
        const short v = row ? row[x] : short(0);
        if (v < vmin || v > vmax)
          continue;
        // With lo 0, hi 1000 and 10000 bins, 500 lands in bin 5000, while 1000 gives 10000 and is
        // pulled back to 9999. Values outside a narrowed lo..hi go to the end bins and still
        // count, so narrowing does not change the total.
        double b = static_cast<double>(v) * nbins / range + offset;
        int bin = static_cast<int>(b);
        if (bin > nbins - 1)
          bin = nbins - 1;
        if (bin < 0)
          bin = 0;
        hist[bin] += 1.0;
        ++count;
      }
    }
  }
}

// Zooms in on the thresholds: a pass locates both in the current range, and the next one spreads
// the bins over the part around them. This keeps a few extreme values from squeezing the object
// into a handful of bins.
void TMeasuredImageVolume::FindThresholds() {
  std::vector<double> hist(kBins);
  short lo = GetMin(true), hi = GetMax(true);
  short lower = 0, upper = 0;
  int kLow = 0, kHigh = 0;
  for (int pass = 1; pass <= 10; ++pass) {
    const bool final = pass == 10;
    if (pass > 1) {
      const double d = static_cast<double>(hi) - lo;
      // Stops once the thresholds lie at least a tenth of the range apart. With 20 and 60 in a
      // range of 1000, 100 exceeds 40 and another pass follows.
      if (d / 10.0 <= upper - lower)
        break;
      if (final) {
        // Equal bounds make the histogram cover the whole range again.
        lo = hi = 10;
      } else {
        // Both bounds derive from the old lo, with a small margin around the found bins. For lo 0,
        // d 1000, kLow 200 and kHigh 600, hi becomes 60 (from 60.2) and lo 19 (from 19.9).
        const double fh = kHigh + 1 < kBins - 1 ? (kHigh + 2) / static_cast<double>(kBins) : 1.0;
        const short prevLo = lo;
        hi = static_cast<short>(prevLo + static_cast<int>(std::trunc(fh * d)));
        lo = static_cast<short>(
            prevLo + static_cast<int>(std::trunc(std::max(kLow - 1, 0) / static_cast<double>(kBins) * d)));
      }
    }
    int count = 0;
    GetHistogram(hist.data(), kBins, lo, hi, count);
    if (count <= 0) {
      fLowCumulativeThr = fUpCumulativeThr = 0;
      return;
    }
    int lowStart = 0, highStart = kBins - 1;
    if (final) {
      count -= static_cast<int>(RoundCount(hist[1]));
      lowStart = 1;
      if (count < 0) {
        fLowCumulativeThr = fUpCumulativeThr = lo;
        return;
      }
      highStart = kBins - 2;
    }
    // For 1000 voxels and a fraction of 0.02 the target is 20, and kLow becomes the first bin
    // where the running sum reaches it. A target of 0 skips the scan.
    const long long nLow =
        static_cast<long long>(std::floor(static_cast<float>(count) * fLowerCumulativeFrac + 0.5));
    kLow = lowStart - 1;
    if (nLow > 0) {
      long long sum = 0;
      for (kLow = lowStart;; ++kLow) {
        sum += RoundCount(hist[kLow]);
        if (sum >= nLow || kLow == kBins - 1)
          break;
      }
    }
    const long long nHigh =
        static_cast<long long>(std::floor(count * (1.0 - static_cast<double>(fUpperCumulativeFrac)) + 0.5));
    kHigh = highStart + 1;
    if (nHigh > 0) {
      long long sum = 0;
      for (kHigh = highStart;; --kHigh) {
        sum += RoundCount(hist[kHigh]);
        if (sum >= nHigh || kHigh == 0)
          break;
      }
    }
    const double w = (static_cast<double>(hi) - lo) / kBins;
    lower = static_cast<short>(lo + static_cast<int>(std::trunc(kLow * w)));
    upper = static_cast<short>(lo + static_cast<int>(std::trunc(kHigh * w)));
  }
  fLowCumulativeThr = lower;
  fUpCumulativeThr = upper;
}

const TVector3D<double> *TMeasuredImageVolume::FindCenterOfGravity() {
  double sx = 0, sy = 0, sz = 0, sw = 0;
  for (int z = 0; z < fNZ; ++z)
    for (int y = 0; y < fNY; ++y)
      for (int x = 0; x < fNX; ++x) {
        const double v = GetValue(x, y, z);
        if (v > fLowCumulativeThr) {
          // Voxels brighter than the upper threshold weigh no more than the threshold itself, so
          // single very bright spots cannot drag the centre towards them.
          const double w = std::min(v, static_cast<double>(fUpCumulativeThr));
          sx += x * w;
          sy += y * w;
          sz += z * w;
          sw += w;
        }
      }
  // Avoids a division by zero; the centre held so far stays as it is.
  if (sw == 0.0)
    return fCenterOfGravity.get();
  fCenterOfGravity =
      std::make_unique<TVector3D<double>>(sx * GetDimX() / sw, sy * GetDimY() / sw, sz * GetDimZ() / sw);
  return fCenterOfGravity.get();
}

// Solves n * voxel volume = 4/3 * pi * r^3 for r. With 1000 voxels of 1 x 1 x 1, 750 / pi is about
// 238.7 and the radius about 6.2.
void TMeasuredImageVolume::FindRadius() {
  double n = 0;
  for (int z = 0; z < fNZ; ++z)
    for (int y = 0; y < fNY; ++y)
      for (int x = 0; x < fNX; ++x)
        if (GetValue(x, y, z) > fLowCumulativeThr)
          n += 1.0;
  fRadius = std::pow(0.75 * n * GetDimX() * GetDimY() * GetDimZ() / kPi, 1.0 / 3.0);
}

void TMeasuredImageVolume::FindMedianIntensity() {
  std::vector<double> sample;
  if (fCenterOfGravity) {
    const double dx = GetDimX(), dy = GetDimY(), dz = GetDimZ();
    const TVector3D<double> &c = *fCenterOfGravity;
    for (int z = 0; z < fNZ; ++z)
      for (int y = 0; y < fNY; ++y)
        for (int x = 0; x < fNX; ++x) {
          const double v = GetValue(x, y, z);
          if (v < fLowCumulativeThr || v > fUpCumulativeThr)
            continue;
          // Voxel indices are scaled by the voxel size because the centre and fRadius are in those
          // units too.
          const double ex = x * dx - c.x, ey = y * dy - c.y, ez = z * dz - c.z;
          if (std::sqrt(ex * ex + ey * ey + ez * ez) < fRadius)
            sample.push_back(v);
        }
  }
  // No sample, no median.
  if (sample.empty()) {
    fTM = 0.0;
    return;
  }
  // Of 8 values this takes the 4th smallest, index 3. The max keeps a single value from making the
  // unsigned index wrap below 0.
  const size_t rank = std::max<size_t>(sample.size() / 2, 1) - 1;
  std::nth_element(sample.begin(), sample.begin() + static_cast<long>(rank), sample.end());
  fTM = sample[rank];
}

void TMeasuredImageVolume::RequireInit(const char *reader) const {
  if (fInitState <= 0)
    throw plat::Exception(std::string("TMeasuredImageVolume::") + reader +
                          "(): TMeasuredImageVolume must be initialized.");
}

TVector3D<double> TMeasuredImageVolume::GetCenterOfGravity() const {
  RequireInit("GetCenterOfGravity");
  // Without a centre a default-constructed vector is returned; HasCenterOfGravity() tells the two
  // cases apart.
  return fCenterOfGravity ? *fCenterOfGravity : TVector3D<double>();
}

short TMeasuredImageVolume::GetLowCumulativeThr() const {
  RequireInit("GetLowCumulativeThr");
  return fLowCumulativeThr;
}

short TMeasuredImageVolume::GetUpCumulativeThr() const {
  RequireInit("GetUpCumulativeThr");
  return fUpCumulativeThr;
}

double TMeasuredImageVolume::GetRadius() const {
  RequireInit("GetRadius");
  return fRadius;
}

double TMeasuredImageVolume::GetTM() const {
  RequireInit("GetTM");
  return fTM;
}
