#include "plugins/vesselscope/ROIAnalyzer.h"

#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"

#include <algorithm>
#include <cmath>
#include <iterator>

std::unique_ptr<ROIAnalyzer> ROIAnalyzer::fInstance;

namespace {

// What the validity test keeps of one curve, gathered in dynamic order so
// that the single-precision sums come out the same however the voxels are
// visited.
struct CurveStats {
  float minimum = 1000.0f; // the search starts at 1000, not at the first value
  float baseSum = 0.0f, baseSquares = 0.0f, lateSum = 0.0f;
};

bool ValidFromStats(const CurveStats &c, int baselineMax) {
  const int m = baselineMax + 1;
  const float mu = c.baseSum / static_cast<float>(m);
  const float spread =
      m >= 2 ? (c.baseSquares - c.baseSum * c.baseSum / static_cast<float>(m)) / static_cast<float>(m - 1)
             : 0.1f * mu;
  // The late level always divides by ten, also for shorter curves.
  const float late = c.lateSum / 10.0f;
  return !(late > mu + 2.0f * spread) && !(static_cast<double>(c.minimum) > 0.9 * static_cast<double>(mu));
}

// The baseline signal: the values of dynamics 0 to B that exist over B + 1.
float BaselineSignal(const float *curve, int n, int baselineMax) {
  float sum = 0.0f;
  for (int t = 0; t <= baselineMax && t < n; ++t)
    sum += curve[t];
  return sum / static_cast<float>(baselineMax + 1);
}

// One slice of every dynamic of one echo, the validity test of each pixel
// done over whole images at a time.
class SliceCurves {
public:
  void gather(const int16_t *const *rows, int n, int baselineMax, int pixels) {
    minimum.assign(static_cast<size_t>(pixels), 1000.0f);
    baseSum.assign(static_cast<size_t>(pixels), 0.0f);
    baseSquares.assign(static_cast<size_t>(pixels), 0.0f);
    lateSum.assign(static_cast<size_t>(pixels), 0.0f);
    float *mn = minimum.data(), *bs = baseSum.data(), *bq = baseSquares.data(), *ls = lateSum.data();
    for (int t = 0; t < n; ++t) {
      const int16_t *row = rows[t];
      for (int p = 0; p < pixels; ++p)
        mn[p] = std::min(mn[p], static_cast<float>(row[p]));
      if (t <= baselineMax)
        for (int p = 0; p < pixels; ++p) {
          const float x = row[p];
          bs[p] += x;
          bq[p] += x * x;
        }
      if (t >= n - 10)
        for (int p = 0; p < pixels; ++p)
          ls[p] += static_cast<float>(row[p]);
    }
  }
  // mask[p] becomes all ones for a used pixel with a valid curve, else 0;
  // answers the number of valid curves.
  int validate(const int16_t *used, int baselineMax, int16_t *mask) const {
    int count = 0;
    for (size_t p = 0; p < minimum.size(); ++p) {
      const bool ok =
          used[p] && ValidFromStats({minimum[p], baseSum[p], baseSquares[p], lateSum[p]}, baselineMax);
      mask[p] = ok ? int16_t(-1) : int16_t(0);
      count += ok;
    }
    return count;
  }

private:
  std::vector<float> minimum, baseSum, baseSquares, lateSum;
};

// Adds the masked pixels of each dynamic's slice to sums[t]; the integer sums
// are exact.
void AddMasked(const int16_t *const *rows, int n, const int16_t *mask, int pixels,
               std::vector<long long> &sums) {
  for (int t = 0; t < n; ++t) {
    const int16_t *row = rows[t];
    int32_t acc = 0;
    for (int p = 0; p < pixels; ++p)
      acc += static_cast<int16_t>(row[p] & mask[p]);
    sums[static_cast<size_t>(t)] += acc;
  }
}

// The mean curve of the valid voxels turned into ΔR2 in place, and its
// running sum.
void MeanToDeltaR2(std::vector<float> &mean, std::vector<float> &cumulative,
                   const std::vector<long long> &sums, int count, float echoTime, int baselineMax) {
  const int n = static_cast<int>(sums.size());
  const double divisor = count > 0 ? count : 1;
  mean.assign(static_cast<size_t>(n), 0.0f);
  for (int t = 0; t < n; ++t)
    mean[static_cast<size_t>(t)] =
        static_cast<float>(static_cast<double>(sums[static_cast<size_t>(t)]) / divisor);
  const float s0 = BaselineSignal(mean.data(), n, baselineMax);
  for (float &v : mean) {
    // Without a baseline signal (no valid voxel) the curve stays 0; so does a
    // ratio that is not positive.
    const float r = s0 != 0.0f ? v / s0 : 0.0f;
    v = r > 0.0f ? -std::log(r) / echoTime : 0.0f;
  }
  cumulative.assign(static_cast<size_t>(n), 0.0f);
  float running = 0.0f;
  for (int t = 0; t < n; ++t) {
    running += mean[static_cast<size_t>(t)];
    cumulative[static_cast<size_t>(t)] = running;
  }
}

} // namespace

ROIAnalyzer *ROIAnalyzer::getInstance() {
  if (!fInstance)
    fInstance.reset(new ROIAnalyzer());
  return fInstance.get();
}

void ROIAnalyzer::deleteInstance() {
  // The domain outlives the analyser and must not call it afterwards.
  if (fInstance && fInstance->fMCDomain)
    fInstance->fMCDomain->detach(fInstance.get());
  fInstance.reset();
}

void ROIAnalyzer::setInterface(WinDomainInterface *window) {
  fDomain = window;
  fMCDomain = static_cast<TMCDomainInterface *>(window ? window->getCookie("MCDomainInterface") : nullptr);
  if (!fMCDomain)
    throw plat::Exception("ROIAnalyzer::setInterface():\tTMCDomain interface not found.");
  fMCDomain->attach(this);
}

void ROIAnalyzer::obsUpdate(Observable *, unsigned long long) {}

void ROIAnalyzer::convertSIR2(float *out1, float *out2) {
  if (!fMCDomain)
    return;
  const std::list<float *> *region = fMCDomain->getVAIDynVoxelLists();
  if (!region)
    return;
  const int B = VAIAttrib::Perfusion().fBaselineMax;
  fDynCount = static_cast<int>(region->size());
  std::fill(out1, out1 + fDynCount, 0.0f);
  if (out2)
    std::fill(out2, out2 + fDynCount, 0.0f);
  // Echo times come with the first extraction; before it there is nothing to
  // divide by. A single-echo series has no second echo time.
  if (!(fEchoTime1 > 0.0f))
    return;
  float sum1 = 0.0f, sum2 = 0.0f;
  int t = 0;
  for (const float *entry : *region) {
    if (t++ > B)
      break;
    sum1 += entry[0];
    if (out2)
      sum2 += entry[1];
  }
  const float s01 = sum1 / static_cast<float>(B + 1), s02 = sum2 / static_cast<float>(B + 1);
  if (s01 == 0.0f || (out2 && s02 == 0.0f))
    return;
  float *echo2 = fEchoTime2 > 0.0f ? out2 : nullptr;
  auto deltaR2 = [](float s, float s0, float te) {
    const double r = static_cast<double>(s) / s0;
    return r > 0.0 ? static_cast<float>(-std::log(r) / te) : 0.0f;
  };
  t = 0;
  for (const float *entry : *region) {
    out1[t] = deltaR2(entry[0], s01, fEchoTime1);
    if (echo2)
      echo2[t] = deltaR2(entry[1], s02, fEchoTime2);
    ++t;
  }
}

int ROIAnalyzer::extractMeanCurves() {
  if (!fMCDomain)
    return 0;
  const int B = VAIAttrib::Perfusion().fBaselineMax;
  const MCVolumeList *volumes = fMCDomain->get4DScanList(false);
  if (!volumes)
    return 0;
  fFuncDomain = fMCDomain->getFuncDomain();
  if (!fFuncDomain || !fFuncDomain->getCurrentImage())
    return 0;
  const int slices = fFuncDomain->getSliceCount();
  {
    TImageVolume volume(fFuncDomain, nullptr, false);
    int lower = 0, upper = 0;
    volume.FindNoiseRange(lower, upper, -1, false);
    fNoiseLevel = static_cast<int16_t>(lower);
  }
  const int echoes = fMCDomain->getTEcount(false);
  const std::list<float> *echoTimes = fMCDomain->getTEValues(false);
  // No echo time gives no number of dynamics; more than two is not a dual-echo series.
  if (!echoTimes || echoTimes->empty() || echoTimes->size() > 2)
    return 0;
  const int n = static_cast<int>(volumes->size() / echoTimes->size());
  fDynCount = n;
  fEchoTime1 = echoTimes->front() / 1000.0f;
  fEchoTime2 = echoTimes->size() > 1 ? *std::next(echoTimes->begin()) / 1000.0f : 0.0f;
  // The second echo's volumes follow all of the first echo's.
  const bool twoEchoes = echoes > 1 && static_cast<int>(volumes->size()) >= 2 * n;

  const nImage *current = fFuncDomain->getCurrentImage();
  const int pixels = current->width * current->height;
  std::vector<long long> sums1(static_cast<size_t>(n), 0), sums2(twoEchoes ? static_cast<size_t>(n) : 0, 0);
  int count1 = 0, count2 = 0;
  std::vector<const int16_t *> rows1(static_cast<size_t>(n)), rows2(static_cast<size_t>(n));
  std::vector<int16_t> used(static_cast<size_t>(pixels)), mask(static_cast<size_t>(pixels));
  SliceCurves curves;
  for (int s = 0; s < slices && n > 0; ++s) {
    for (int t = 0; t < n; ++t) {
      rows1[static_cast<size_t>(t)] = (*volumes)[static_cast<size_t>(t)]->getItem(s)->pixels.get();
      if (twoEchoes)
        rows2[static_cast<size_t>(t)] = (*volumes)[static_cast<size_t>(n + t)]->getItem(s)->pixels.get();
    }
    const int16_t *first = rows1[0];
    for (int p = 0; p < pixels; ++p)
      used[static_cast<size_t>(p)] = first[p] > fNoiseLevel;
    curves.gather(rows1.data(), n, B, pixels);
    count1 += curves.validate(used.data(), B, mask.data());
    AddMasked(rows1.data(), n, mask.data(), pixels, sums1);
    if (twoEchoes) {
      curves.gather(rows2.data(), n, B, pixels);
      count2 += curves.validate(used.data(), B, mask.data());
      AddMasked(rows2.data(), n, mask.data(), pixels, sums2);
    }
  }
  MeanToDeltaR2(fMeanCurve1, fCumulativeCurve1, sums1, count1, fEchoTime1, B);
  if (twoEchoes) {
    MeanToDeltaR2(fMeanCurve2, fCumulativeCurve2, sums2, count2, fEchoTime2, B);
  } else {
    fMeanCurve2.clear();
    fCumulativeCurve2.clear();
  }
  return fDynCount;
}

void ROIAnalyzer::isValidDynCurve(float *curve1, float *curve2, bool *valid1, bool *valid2) {
  const int n = fDynCount;
  const int B = VAIAttrib::Perfusion().fBaselineMax;
  auto valid = [n, B](const float *curve) {
    CurveStats c;
    for (int t = 0; t < n; ++t) {
      const float x = curve[t];
      c.minimum = std::min(c.minimum, x);
      if (t <= B) {
        c.baseSum += x;
        c.baseSquares += x * x;
      }
      if (t >= n - 10)
        c.lateSum += x;
    }
    return ValidFromStats(c, B);
  };
  *valid1 = curve1 && valid(curve1);
  *valid2 = curve2 && valid(curve2);
}
