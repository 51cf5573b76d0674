/*
 * Generates MR series from a gamma-shaped arterial curve and known flow and volume, and prepares
 * the process-wide settings under which the engine analyses them. Data runs from a fine AIF grid
 * through convolution and signal decay to stored pixels, while the unscaled AIF is kept beside the
 * images. The settings are singletons, so each setup starts from a reset and applies its values
 * after it. They also hold a raw pointer to the phantom's AIF, so the phantom must live until the
 * next reset.
 */
#include "plugins/bolusflow/tests/PerfusionTestSupport.h"

#include "parameters/GeneralAttrib.h"
#include "parameters/MCAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "plugins/bolusflow/BolusflowSeams.h"
#include "plugins/bolusflow/PerfusionUnit.h"
#include "utilities/RunFeedback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace bolusflow_test {

// The perfusion and general settings are replaced whole, but the batch and VAI settings are reset
// field by field. A test that changes another field of those two must have it added here, or the
// value carries over into later tests.
void ResetSettings() {
  *PerfusionAttrib::GetInstance() = PerfusionAttrib();
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.bRunning = b.bRunState = false;
  RunFeedback::batchMessageSink() = nullptr;
  b.sExternalErrors.clear();
  b.iAIFMode = 0;
  b.pAIF = nullptr;
  b.bFixBaselineMax = false;
  b.bOpDcmAsGreyscale = false;
  b.bGlobalResCorr = false;
  b.bAUCNormAIF = false;
  b.bNoiseSeedGrow = false;
  b.bSaveImageQA = false;
  b.bUseDicomPar = true;
  b.tissueResponseSwitch = false;
  b.keepEchoTime = false;
  VAIAttrib::GetInstance()->perfDomain = nullptr;
  VAIAttrib::GetInstance()->userDefinedAIF = false;
  VAIAttrib::GetInstance()->lesionMask = nullptr;
  VAIAttrib::GetInstance()->autoBolusRange = true;
  *GeneralAttrib::GetInstance() = GeneralAttrib();
}

std::vector<Region> StandardRegions() {
  return {{"A", 60, 4, 0},    {"B", 30, 2, 0},   {"C", 45, 6, 0},
          {"A-2", 60, 4, -2}, {"A+2", 60, 4, 2}, {"A+4", 60, 4, 4}};
}

namespace {

const double kH = 0.01;

// s^3 exp(-s / 1.5) is largest at s = 4.5, so dividing by its value there puts the peak at 300, at
// t = 10 + 4.5 = 14.5 s. For 80 scans at 1 s the grid has 8001 points.
std::vector<double> FineAIF(int scans, float dt) {
  const int n = static_cast<int>(std::lround(scans * dt / kH)) + 1;
  std::vector<double> a(n);
  const double k = 300.0 / (std::pow(4.5, 3) * std::exp(-3.0));
  for (int i = 0; i < n; ++i) {
    const double s = std::max(0.0, i * kH - 10.0);
    a[i] = k * s * s * s * std::exp(-s / 1.5);
  }
  return a;
}

} // namespace

std::unique_ptr<Phantom> MakePhantom(const std::vector<Region> &regions, float snr, unsigned seed, int scans,
                                     float dt) {
  auto ph = std::make_unique<Phantom>();
  ph->regions = regions;
  ph->height = 10 * static_cast<int>(regions.size());
  const double S0 = 2000.0, TE = 0.030;
  const std::vector<double> fine = FineAIF(scans, dt);
  const int step = static_cast<int>(std::lround(dt / kH));
  std::vector<std::vector<double>> signal(regions.size(), std::vector<double>(scans));
  for (size_t r = 0; r < regions.size(); ++r) {
    // Region A gives 4 / 60 * 60 = 4 s, region C 6 / 45 * 60 = 8 s. The 1.0 keeps an artery's 0 /
    // 0 out of the decay; its curve is overwritten below.
    const double mtt = regions[r].cbv > 0 ? regions[r].cbv / regions[r].cbf * 60.0 : 1.0;
    const double decay = std::exp(-kH / mtt), f = regions[r].cbf / 6000.0;
    std::vector<double> y(fine.size());
    double acc = 0;
    for (size_t i = 0; i < fine.size(); ++i) {
      // Carrying the decayed sum forward gives the convolution with exp(-t / mtt) in one pass,
      // without a second loop over earlier samples.
      acc = acc * decay + fine[i] * kH;
      y[i] = f * acc;
    }
    // A region without volume is an artery: a tenth of the AIF itself.
    if (regions[r].cbv <= 0)
      for (size_t i = 0; i < fine.size(); ++i)
        y[i] = 0.1 * fine[i];
    // A positive shift reads an earlier point, so the bolus arrives later: with +2 s, scan 20
    // takes index 2000 - 200 = 1800. Indices off the grid count as no contrast and give the
    // baseline S0.
    const long shift = std::lround(regions[r].shift / kH);
    for (int k = 0; k < scans; ++k) {
      const long at = static_cast<long>(k) * step - shift;
      const double c = at >= 0 && at < static_cast<long>(y.size()) ? y[at] : 0.0;
      signal[r][k] = S0 * std::exp(-TE * c);
    }
  }
  std::mt19937 random(seed);
  // The distribution needs a positive sigma, so 1.0 fills in when snr is 0; nothing is drawn from
  // it then.
  std::normal_distribution<double> noise(0.0, snr > 0 ? S0 / snr : 1.0);
  for (int k = 0; k < scans; ++k) {
    auto image = std::make_unique<nImage>(nullptr, "");
    image->width = ph->width;
    image->height = ph->height;
    image->pixelCount = ph->width * ph->height;
    image->Allocate();
    image->pixelScale = 0.1f;
    image->dynamicNo = k + 1;
    image->GetImageParameters()->fileType = FT_RAW;
    image->GetImageParameters()->modality = MOD_MR;
    for (int i = 0; i < image->pixelCount; ++i) {
      double s = signal[ph->RegionOf(i)][k];
      if (snr > 0)
        s += noise(random);
      // Ten times the signal matches the pixel scale of 0.1: the baseline 2000 is stored as 20000.
      // The clamp keeps the cast within the range of int16_t.
      image->pixels[i] = static_cast<int16_t>(std::clamp(std::round(s * 10.0), -32768.0, 32767.0));
    }
    ph->list.Add(image.get());
    ph->images.push_back(std::move(image));
  }
  ph->aif = std::make_unique<AIFAttrib>();
  for (int k = 0; k < scans; ++k) {
    ph->aifSamples.push_back(static_cast<float>(fine[static_cast<size_t>(k) * step]));
    ph->aif->Samples.push_back(std::make_unique<float>(ph->aifSamples.back()));
  }
  return ph;
}

// The numbers fit MakePhantom's defaults: 80 scans 1 s apart, an echo time of 30 ms and an AIF
// that stays zero up to 10 s. For another dt or scan count, change the settings after this call,
// since its reset discards earlier values.
void PhantomSettings(Phantom &phantom, bool delayInsensitive) {
  ResetSettings();
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  p.fDelT = 1.0f;
  p.fTE = 30.0f;
  p.fBaselineMin = 1;
  p.fBaselineMax = 9;
  p.fLastImage = 79;
  p.fTissueScalingFactor = 1.0f;
  p.ThresSVD = 0.2f;
  p.normalizeAUC = false;
  p.fDoAIFDeconv = true;
  p.IsDelayInsensitiveSVD = delayInsensitive;
  p.fAutoDetectNoiseLevel = false;
  p.fNoiseLevel = 100;
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.bRunning = b.bRunState = true;
  RunFeedback::batchMessageSink() = &TBatchAttrib::AppendExternalError;
  b.iAIFMode = 2;
  b.pAIF = phantom.aif.get();
  b.bFixBaselineMax = true;
}

std::unique_ptr<Phantom> BlindPhantom() {
  return MakePhantom({{"artery", 0, 0, 0}, {"A", 60, 4, 0}, {"B", 30, 2, 0}, {"C", 45, 6, 0}}, 0, 3u);
}

// The seed source is replaced only while the unit is built, which makes the clustering repeatable.
// PhantomSettings has to run before the other changes: it resets everything and selects AIF mode
// 2, which is then overridden.
std::unique_ptr<PerfusionUnit> BlindSearch(Phantom &phantom) {
  BolusflowSeams::seedSource() = [] { return 5u; };
  PhantomSettings(phantom, false);
  TBatchAttrib::GetInstance()->iAIFMode = 1; // automatic
  PerfusionAttrib::GetInstance()->AIFTargetPixelCount = 8;
  // Without noise a curve's roughness is its height: the spike filter would
  // take the arteries, a quarter of this series, for spikes.
  PerfusionAttrib::GetInstance()->exclSpikes = false;
  SliceLists slices{&phantom.list};
  const std::vector<int> kinds{0, 3};
  auto unit = std::make_unique<PerfusionUnit>(&slices, nullptr, nullptr, &kinds, nullptr, true);
  BolusflowSeams::seedSource() = nullptr;
  return unit;
}

// A failed ASSERT leaves only this function, and the calling test goes on. Entry 1 stands for scan
// 9, so scans 14 and 15, on either side of the true peak, are entries 6 and 7, both within 1 of
// 6.5. The height is a tenth of 300, about 29.5 when sampled at whole seconds.
void ExpectTheArteriesCurve(const PerfusionUnit &unit) {
  ASSERT_TRUE(unit.isAIFDeconvolution());
  // It peaks where the AIF does (t = 14.5 s, scan 9 first).
  const std::vector<float> &aif = unit.getAIFCurve();
  const auto peak = std::max_element(aif.begin() + 1, aif.end()) - aif.begin();
  EXPECT_NEAR(static_cast<double>(peak), 14.5 - 9 + 1, 1.0);
  EXPECT_NEAR(*std::max_element(aif.begin() + 1, aif.end()), 30.0, 3.0);
}

std::unique_ptr<nImage> MakeImage(int w, int h, short value) {
  auto image = std::make_unique<nImage>(nullptr, "");
  image->width = w;
  image->height = h;
  image->pixelCount = w * h;
  image->Allocate();
  for (int i = 0; i < image->pixelCount; ++i)
    image->pixels[i] = value;
  image->GetImageParameters()->fileType = FT_RAW;
  return image;
}

void FakeDomain::Fill(int n, int w, int h, short value) {
  for (int i = 0; i < n; ++i) {
    owned.push_back(MakeImage(w, h, value));
    images.Add(owned.back().get());
  }
}

std::unique_ptr<WinDomainIFList> FakeDomain::newDerivedDomainIFList(int count, bool, bool, bool) {
  auto list = std::make_unique<WinDomainIFList>();
  for (int i = 0; i < count; ++i) {
    derived.push_back(std::make_unique<FakeDomain>());
    list->push_back(derived.back().get());
  }
  return list;
}

// Keeps its own copy of the pixels, so `received` still shows what was handed over after the
// caller changes or frees the image.
void FakeDomain::addImage(nImage *image, OverlaySpecList *, std::string *, bool) {
  auto copy = std::make_unique<nImage>(nullptr, "");
  copy->width = image->width;
  copy->height = image->height;
  copy->pixelCount = image->pixelCount;
  copy->Allocate();
  for (int i = 0; i < image->pixelCount; ++i)
    copy->pixels[i] = image->pixels[i];
  copy->pixelScale = image->pixelScale;
  if (image->infoLines)
    copy->infoLines = std::make_unique<plat::TStringList>(*image->infoLines);
  if (image->GetImageParameters())
    *copy->GetImageParameters() = *image->GetImageParameters();
  received.push_back(std::move(copy));
  images.Add(received.back().get());
}

} // namespace bolusflow_test
