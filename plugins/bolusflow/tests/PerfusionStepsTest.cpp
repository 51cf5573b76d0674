// Single steps of the perfusion analysis: timing and mask, first-pass
// properties, the AIF ways, deconvolution, leakage, fits and output maps.

#include "plugins/bolusflow/BolusflowSeams.h"
#include "plugins/bolusflow/PerfusionUnit.h"
#include "plugins/bolusflow/tests/PerfusionTestSupport.h"

#include "parameters/MCAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/ImageGeometry.h"
#include "platform/rtl/Exception.h"
#include "utilities/math/MathUtils.h"
#include "utilities/math/MathUtilsDetail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace bolusflow_test;

struct PerfusionUnit::Steps {
  static std::vector<float> &Curve(PerfusionUnit &u) { return u.curve; }
  static int CurveLength(PerfusionUnit &u) { return u.curveLength; }
  static int PointCount(PerfusionUnit &u) { return u.pointCount; }
  static bool FirstPass(PerfusionUnit &u, PerfModelParam &r) { return u.getFPCurveProps(r); }
  static bool Convert(PerfusionUnit &u, int pixel) { return u.convertRawCurve(pixel, nullptr); }
  static void Deconvolve(PerfusionUnit &u, PerfModelParam &r) { u.doAIFDeconv(r); }
  static void Weisskoff(PerfusionUnit &u, PerfModelParam &r, const std::vector<float> &mean,
                        const std::vector<float> &integral) {
    u.meanTissueCurve = mean;
    u.meanTissueIntegral = integral;
    u.getWeisskoffLeakage(r);
  }
  static void ResidueLeakage(PerfusionUnit &u, PerfModelParam &r, const std::vector<float> &residue,
                             int peakIndex) {
    u.residueMax = 0.5f / u.dt;
    u.residueMaxIndex = peakIndex;
    u.getLeakageFromResidue(r, residue);
  }
  static bool GammaFit(PerfusionUnit &u, PerfModelParam &r) {
    return u.doGammaFit(r, u.curve, false, nullptr);
  }
  static void PopulationAIF(PerfusionUnit &u) { u.getPopAIF(); }
  static std::vector<float> &MapValues(PerfusionUnit &u) { return u.mapValues; }
  static void Scale(PerfusionUnit &u, nImage *image, int kind, PixMaxMin limit) {
    u.pixelLimits[kind] = limit;
    u.setImageProps(image, kind);
  }
  static std::vector<PerfModelParam> &Records(PerfusionUnit &u) { return u.params; }
  static int BaselineEnd(PerfusionUnit &u) { return u.baselineEnd; }
  static bool InLanes(const PerfusionUnit &u) { return u.LanesApply(); }
  static void SliceChain(PerfusionUnit &u) { u.getPerfusionParameters(); }
  // getPerfusionParameters' loop for one pixel at a time.
  static void OnePixelChain(PerfusionUnit &u) {
    for (int i = 0; i < u.pixelsPerSlice; ++i) {
      PerfModelParam &r = u.params[i];
      r.pixelIndex = i;
      r.slice = 0;
      if (u.useNoiseThreshold && r.excluded)
        continue;
      if (u.convertRawCurve(i, &r) && u.getFPCurveProps(r) && !u.secondPass && u.aifDeconvolution)
        u.doAIFDeconv(r);
    }
  }
  static float AifArrival(const PerfusionUnit &u) { return u.aifArrival; }
  static int BolusIndex(const PerfusionUnit &u) { return u.bolusIndex; }
  // The deconvolution's view of a pixel: the AIF's U and singular values,
  // the smoothed curve from the baseline end, the L-curve's first lambda.
  struct CornerInput {
    float **U;
    const float *w;
    std::vector<float> c;
    int n;
    float lambda0;
  };
  static CornerInput Corner(PerfusionUnit &u, int pixel) {
    u.convertRawCurve(pixel, nullptr);
    const int n = u.deconvLength;
    std::vector<float> cs(n + 1, 0.0f);
    for (int i = 1; i <= n; ++i)
      cs[i] = u.baselineEnd + i <= u.curveLength ? u.smoothCurve[u.baselineEnd + i] : 0.0f;
    return {u.aifMatrixU.get(), u.aifSingularValues.data(), cs, n, 0.05f * u.maxSingularValue};
  }
  // The L-curve lambda of MathUtils for the pixel's smoothed curve.
  static float LibraryLambda(PerfusionUnit &u, int pixel) {
    u.convertRawCurve(pixel, nullptr);
    const int n = u.deconvLength;
    std::vector<float> cs(n + 1, 0.0f);
    for (int i = 1; i <= n; ++i)
      cs[i] = u.smoothCurve[u.baselineEnd + i];
    return MathUtils::get_Tikhonov_lambda(u.aifMatrixU.get(), u.aifMatrixV.get(), u.aifSingularValues.data(),
                                          cs.data(), n, 0.05f * u.maxSingularValue,
                                          PerfusionAttrib::GetInstance()->TikhonovIterations);
  }
};

namespace {

class PerfusionSteps : public ::testing::Test {
protected:
  void SetUp() override {
    phantom = MakePhantom({{"A", 60, 4, 0}}, 0, 7u);
    PhantomSettings(*phantom, false);
    slices = {&phantom->list};
  }
  void TearDown() override { ResetSettings(); }
  std::unique_ptr<PerfusionUnit> Make(const std::vector<int> &k = {0}) {
    kinds = k;
    return std::make_unique<PerfusionUnit>(&slices, nullptr, TBatchAttrib::GetInstance()->pAIF, &kinds,
                                           nullptr, true);
  }
  std::unique_ptr<Phantom> phantom;
  SliceLists slices;
  std::vector<int> kinds;
};

// A series of n images of w x h, all `value`, for the mask and timing cases.
struct Series {
  std::vector<std::unique_ptr<nImage>> images;
  ImageList list;
  Series(int n, int w, int h, short value) {
    for (int i = 0; i < n; ++i) {
      images.push_back(MakeImage(w, h, value));
      list.Add(images.back().get());
    }
  }
};

} // namespace

TEST(PerfusionTiming, BolusArrivalEndsTheBaselineEarlier) {
  EXPECT_EQ(PerfusionUnit::ArrivalToBaselineEnd(5), 1);
  EXPECT_EQ(PerfusionUnit::ArrivalToBaselineEnd(10), 4);
  EXPECT_EQ(PerfusionUnit::ArrivalToBaselineEnd(0), 0);
}

TEST(PerfusionTiming, RangesAreCheckedBeforeImagesAreRead) {
  ResetSettings();
  Series series(12, 4, 4, 500);
  SliceLists slices{&series.list};
  const std::vector<int> kinds{0};
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  p.fBaselineMin = 0;
  p.fBaselineMax = 8;
  p.fLastImage = 40; // beyond the series: held to the last scan
  EXPECT_THROW(
      {
        try {
          PerfusionUnit unit(&slices, nullptr, nullptr, &kinds, nullptr, false);
        } catch (const plat::Exception &e) {
          EXPECT_EQ(e.Message(), "Too few dynamic timepoints for perfusion analysis");
          throw;
        }
      },
      plat::Exception);
  p.fBaselineMax = 2;
  p.fLastImage = 40;
  PerfusionUnit unit(&slices, nullptr, nullptr, &kinds, nullptr, false);
  EXPECT_EQ(p.fLastImage, 11);
  ResetSettings();
}

TEST(PerfusionMask, ComputedTomographyPassesEveryPixelAndSeedsSkipHoles) {
  ResetSettings();
  Series series(12, 4, 4, 0);
  for (auto &image : series.images)
    image->GetImageParameters()->modality = MOD_CT;
  SliceLists slices{&series.list};
  const std::vector<int> kinds{0};
  TBatchAttrib::GetInstance()->bRunning = true;
  TBatchAttrib::GetInstance()->bFixBaselineMax = true;
  PerfusionUnit ct(&slices, nullptr, nullptr, &kinds, nullptr, true);
  EXPECT_EQ(ct.getNoiseThreshold(), -1);
  for (const PerfModelParam &r : ct.records())
    EXPECT_TRUE(r.inBrain);

  EXPECT_TRUE(TBatchAttrib::GetInstance()->sExternalErrors.empty());

  // The seed (2, 2) is a hole: growing starts at the next set voxel, (3, 2);
  // (0, 3) follows it in memory but is no neighbour: rows do not wrap.
  ResetSettings();
  Series holed(12, 4, 4, 0);
  for (auto &image : holed.images)
    for (int i : {11, 12, 14, 15})
      image->pixels[i] = 500;
  SliceLists one{&holed.list};
  PerfusionAttrib::GetInstance()->fNoiseLevel = 100;
  PerfusionAttrib::GetInstance()->fLastImage = 11;
  PerfusionUnit grown(&one, nullptr, nullptr, &kinds, nullptr, false);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(grown.records()[i].inBrain, i == 11 || i == 14 || i == 15) << i;

  // No set voxel after the seed at all.
  ResetSettings();
  TBatchAttrib::GetInstance()->bRunning = TBatchAttrib::GetInstance()->bRunState = true;
  TBatchAttrib::GetInstance()->bNoiseSeedGrow = true;
  PerfusionAttrib::GetInstance()->fAutoDetectNoiseLevel = false;
  Series empty(12, 4, 4, 0);
  SliceLists none{&empty.list};
  PerfusionUnit nothing(&none, nullptr, nullptr, &kinds, nullptr, true);
  EXPECT_EQ(TBatchAttrib::GetInstance()->sExternalErrors,
            "\nCannot find valid seed point in brain extractor");
  for (const PerfModelParam &r : nothing.records())
    EXPECT_TRUE(r.excluded);
  ResetSettings();
}

// A run of the vessel analysis takes the brain mask it brings, slice for
// slice in the source volume's order, and keeps the baseline it was given;
// other runs leave a mask of an earlier vessel analysis alone.
TEST(PerfusionMask, AVesselAnalysisRunTakesItsMaskInTheVolumesSliceOrder) {
  struct Ordered : StubWinDomain {
    ImageGeometry geometry;
    int slices = 2;
    ImageGeometry *getSeriesGeometry() override { return &geometry; }
    int getSliceCount() override { return slices; }
  };
  Series first(12, 4, 4, 500), second(12, 4, 4, 500);
  SliceLists slices{&first.list, &second.list};
  const std::vector<int> kinds{0};
  struct Case {
    bool vesselRun, withMask, reordered;
    std::vector<int> inBrain; // records; every record without a mask
    int baselineMax;
  } cases[] = {
      {true, true, false, {5, 16 + 9}, 3},
      {true, true, true, {9, 16 + 5}, 3},
      // Without its mask the run finds the brain and the bolus itself.
      {true, false, false, {}, 0},
      // A mask left from an earlier vessel analysis is not this run's.
      {false, true, true, {}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.vesselRun) + std::to_string(c.withMask) + std::to_string(c.reordered));
    ResetSettings();
    PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
    p.fRunFromVAI = c.vesselRun;
    p.fNoiseLevel = 100;
    p.fBaselineMin = 0;
    p.fBaselineMax = 3;
    p.fLastImage = 11;
    if (c.withMask) {
      // Volume slice 0 holds voxel 5, slice 1 voxel 9.
      auto mask = std::make_unique<uint8_t[]>(32);
      mask[5] = 1;
      mask[16 + 9] = 1;
      VAIAttrib::GetInstance()->lesionMask = std::move(mask);
    }
    Ordered domain;
    domain.geometry.needSliceReordering = c.reordered;
    PerfusionUnit unit(&slices, nullptr, nullptr, &kinds, &domain, true);
    for (int j = 0; j < 32; ++j) {
      const bool in =
          c.inBrain.empty() || std::find(c.inBrain.begin(), c.inBrain.end(), j) != c.inBrain.end();
      EXPECT_EQ(unit.records()[j].inBrain, in) << j;
    }
    EXPECT_EQ(p.fBaselineMax, c.baselineMax);
  }
  // One slice of a volume of two: the plane of its slice number.
  ResetSettings();
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  p.fRunFromVAI = true;
  p.fLastImage = 11;
  auto mask = std::make_unique<uint8_t[]>(32);
  mask[16 + 2] = 1;
  VAIAttrib::GetInstance()->lesionMask = std::move(mask);
  for (auto &image : second.images)
    image->sliceNo = 2;
  SliceLists one{&second.list};
  Ordered domain;
  PerfusionUnit unit(&one, nullptr, nullptr, &kinds, &domain, true);
  for (int j = 0; j < 16; ++j)
    EXPECT_EQ(unit.records()[j].inBrain, j == 2) << j;
  ResetSettings();
}

TEST_F(PerfusionSteps, FirstPassRejectsADeepDipBeforeThePeakOnly) {
  auto unit = Make();
  std::vector<float> &c = PerfusionUnit::Steps::Curve(*unit);
  const int be = PerfusionUnit::Steps::BaselineEnd(*unit);
  auto shape = [&](int dipAt) {
    std::fill(c.begin(), c.end(), 0.0f);
    for (int k = be; k < be + 10; ++k)
      c[k + 1] = 10.0f * std::sin((k - be) * 3.14159f / 10.0f);
    c[dipAt + 1] = -6.0f;
  };
  PerfModelParam before, after;
  shape(be - 2);
  EXPECT_FALSE(PerfusionUnit::Steps::FirstPass(*unit, before));
  EXPECT_TRUE(before.excluded);
  shape(be + 20);
  EXPECT_TRUE(PerfusionUnit::Steps::FirstPass(*unit, after));
  EXPECT_GT(after.volume, 0);
  EXPECT_EQ(after.vessel, 1);
}

TEST(PerfusionConversion, SaturationRecoveryAtTheLimitGivesZero) {
  ResetSettings();
  Series series(12, 2, 2, 100);
  for (auto &image : series.images)
    image->GetImageParameters()->fileType = FT_RAW;
  series.images[6]->pixels[0] = 3000; // A * S / S0 = 1.46 with A = 1 - exp(-50/1000)
  SliceLists slices{&series.list};
  const std::vector<int> kinds{0};
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  p.fSIConvType = 4;
  p.fBaselineMin = 0;
  p.fBaselineMax = 2;
  p.fLastImage = 11;
  p.fNoiseLevel = 10;
  PerfusionUnit unit(&slices, nullptr, nullptr, &kinds, nullptr, false);
  ASSERT_TRUE(PerfusionUnit::Steps::Convert(unit, 0));
  EXPECT_EQ(PerfusionUnit::Steps::Curve(unit)[7], 0.0f);
  ResetSettings();
}

TEST_F(PerfusionSteps, PopulationAIFRepeatsItsLastSampleAndWarnsOnce) {
  auto unit = Make();
  const std::string common =
      std::string(std::getenv("VELM_TEST_TMP") ? std::getenv("VELM_TEST_TMP") : "/tmp") +
      "/bolusflow-common/";
  std::filesystem::create_directories(common + "Perf_Configurations");
  setenv("VELM_COMMON_DIR", common.c_str(), 1);
  {
    std::ofstream out(common + "Perf_Configurations/aif_600_sharp.bin", std::ios::binary);
    const float samples[3] = {0.0f, 1.0f, 2.0f};
    out.write(reinterpret_cast<const char *>(samples), sizeof samples);
  }
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  p.fCADose = 0.1f;
  p.fQuadraticAIF = false;
  p.fCARelaxivity = 1.0f;
  TBatchAttrib::GetInstance()->sExternalErrors.clear();
  PerfusionUnit::Steps::PopulationAIF(*unit);
  const std::vector<float> &aif = unit->getAIFCurve();
  EXPECT_FLOAT_EQ(aif[1], 0.0f);
  EXPECT_FLOAT_EQ(aif[2], 2.0f); // 1 s later: beyond the file, its last sample, dose factor 1
  EXPECT_FLOAT_EQ(aif.back(), 2.0f);
  EXPECT_EQ(
      TBatchAttrib::GetInstance()->sExternalErrors,
      "\nPopulation AIF was too short relative to the number of time-points in the dynamic data.\nLast AIF "
      "time-point used for missing time-points.");
  {
    std::ofstream empty(common + "Perf_Configurations/aif_600_sharp.bin", std::ios::binary | std::ios::trunc);
  }
  EXPECT_THROW(PerfusionUnit::Steps::PopulationAIF(*unit), plat::Exception);
  unsetenv("VELM_COMMON_DIR");
}

TEST(PerfusionAIF, PerSliceModeWithoutCandidatesFails) {
  ResetSettings();
  Series series(12, 4, 4, 500);
  SliceLists slices{&series.list};
  const std::vector<int> kinds{0};
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  p.fDoAIFDeconv = true;
  p.doBlindAIFDetection = true;
  p.AIFScope = 1;
  p.fBaselineMax = 2;
  p.fLastImage = 11;
  try {
    PerfusionUnit unit(&slices, nullptr, nullptr, &kinds, nullptr, false);
    ADD_FAILURE() << "no error";
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "Unable to determine AIF and no previous AIF available");
  }
  ResetSettings();
}

TEST_F(PerfusionSteps, FlowFractionAboveOneGivesNoFlowButKeepsDelayAndArea) {
  auto unit = Make();
  std::vector<float> &c = PerfusionUnit::Steps::Curve(*unit);
  ASSERT_TRUE(PerfusionUnit::Steps::Convert(*unit, 0));
  for (float &v : c)
    v *= 500.0f;
  PerfModelParam r;
  r.volume = r.volumeUncorrected = 100.0f;
  PerfusionUnit::Steps::Deconvolve(*unit, r);
  EXPECT_GT(unit->getResidueMax(), -1.0f);
  EXPECT_EQ(r.flow, 0.0f);
  EXPECT_NEAR(r.volume, 100.0f / unit->getAifArea() * 100.0f, 1e-2);
  EXPECT_NE(r.timeToPeak, 0.0f);
}

TEST_F(PerfusionSteps, WeisskoffFitFindsTheLeakageTerm) {
  auto unit = Make();
  const int n = PerfusionUnit::Steps::PointCount(*unit);
  std::vector<float> mean(n + 1, 0.0f), integral(n + 1, 0.0f);
  for (int i = 1; i <= n; ++i) {
    const double t = i - 1.0;
    mean[i] = static_cast<float>(t > 10 ? 5.0 * (t - 10) * std::exp(-(t - 10) / 3.0) : 0.0);
    integral[i] = (i > 1 ? integral[i - 1] : 0.0f) + mean[i];
  }
  std::vector<float> &c = PerfusionUnit::Steps::Curve(*unit);
  const float a1 = 0.02f, a2 = 0.8f;
  for (int i = 1; i <= n; ++i)
    c[i] = a2 * mean[i] + a1 * integral[i];
  PerfModelParam r;
  PerfusionUnit::Steps::Weisskoff(*unit, r, mean, integral);
  EXPECT_NEAR(r.k2, a1, 0.01 * a1);
}

TEST_F(PerfusionSteps, ResidueMethodSkipsTheExponentialFitNearTheEnd) {
  PerfusionAttrib::GetInstance()->fParametricResidueFit = true;
  auto unit = Make();
  const int n = unit->getDeconvLength();
  std::vector<float> residue(n + 1, 0.1f);
  PerfModelParam r;
  r.k2 = 7.0f;
  PerfusionUnit::Steps::ResidueLeakage(*unit, r, residue, n - 4);
  EXPECT_EQ(r.k2, 7.0f);
  PerfusionUnit::Steps::ResidueLeakage(*unit, r, residue, 10);
  EXPECT_NE(r.k2, 7.0f);
}

TEST_F(PerfusionSteps, GammaVariateFitRecoversItsParameters) {
  auto unit = Make();
  std::vector<float> &c = PerfusionUnit::Steps::Curve(*unit);
  const int be = PerfusionUnit::Steps::BaselineEnd(*unit);
  std::fill(c.begin(), c.end(), 0.0f);
  for (int q = 1; q < static_cast<int>(c.size()); ++q) {
    const double t = (q - be - 1) - 2.5; // seconds after the start, dt 1 s
    c[q] = t > 0 ? static_cast<float>(2.0 * t * t * t * std::exp(-t / 1.5)) : 0.0f;
  }
  PerfModelParam r;
  ASSERT_TRUE(PerfusionUnit::Steps::GammaFit(*unit, r));
  EXPECT_NEAR(r.arrivalTime, 2.5, 0.02 * 2.5);
  EXPECT_NEAR(r.gammaAlpha, 3.0, 0.02 * 3.0);
  EXPECT_NEAR(r.gammaRate, 1 / 1.5, 0.02 / 1.5);
  EXPECT_NEAR(r.gammaAmplitude, 2.0, 0.02 * 2.0);
}

// A noisy first pass (noise about a third of the peak) on which the first
// trial step of the fit overflows the model.
TEST_F(PerfusionSteps, ANoisyCurveWhoseTrialStepOverflowsIsStillFitted) {
  auto unit = Make();
  std::vector<float> &c = PerfusionUnit::Steps::Curve(*unit);
  const int be = PerfusionUnit::Steps::BaselineEnd(*unit);
  auto truth = [](double t) { return t > 0 ? 2.0 * t * t * t * std::exp(-t / 1.5) : 0.0; };
  uint32_t state = 40;
  auto uniform = [&state] {
    state = 1664525u * state + 1013904223u;
    return (state >> 8) / 16777216.0 * 2 - 1;
  };
  std::fill(c.begin(), c.end(), 0.0f);
  for (int q = 1; q < static_cast<int>(c.size()); ++q)
    c[q] = static_cast<float>(truth((q - be - 1) - 2.5) + 3.0 * (uniform() + uniform() + uniform()));
  PerfModelParam r;
  ASSERT_TRUE(PerfusionUnit::Steps::GammaFit(*unit, r));
  // As close to the samples as the curve they were made from, and as high.
  double fitted = 0, made = 0, peak = 0, peakTime = 0;
  for (int q = be + 1; q < static_cast<int>(c.size()); ++q) {
    const double t = q - be - 1;
    const double u = t - r.arrivalTime;
    const double m =
        u > 0 ? r.gammaAmplitude * std::pow(u, static_cast<double>(r.gammaAlpha)) * std::exp(-u * r.gammaRate)
              : 0.0;
    fitted += (c[q] - m) * (c[q] - m);
    made += (c[q] - truth(t - 2.5)) * (c[q] - truth(t - 2.5));
    if (m > peak) {
      peak = m;
      peakTime = t;
    }
  }
  EXPECT_LT(fitted, made);
  EXPECT_NEAR(peak, truth(4.5), 0.1 * truth(4.5));
  EXPECT_NEAR(peakTime, 7.0, 1.0);
}

TEST_F(PerfusionSteps, MapScaling) {
  auto unit = Make({0, 2, 7, 10, 12});
  auto image = MakeImage(phantom->width, phantom->height, 0);
  std::vector<float> &values = PerfusionUnit::Steps::MapValues(*unit);
  // Equal values keep scale 1.
  std::fill(values.begin(), values.end(), 3.0f);
  PerfusionUnit::Steps::Scale(*unit, image.get(), 0, {3.0f, 3.0f});
  EXPECT_FLOAT_EQ(image->pixelScale, 1.0f);
  EXPECT_EQ(image->pixels[0], 3);
  // A baseline map of 2000..3000 reads back 2000..3000.
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = 2000.0f + 1000.0f * static_cast<float>(i) / (values.size() - 1);
  PerfusionUnit::Steps::Scale(*unit, image.get(), 7, {3000.0f, 2000.0f});
  EXPECT_NEAR(image->pixels[0] * image->pixelScale, 2000.0, 0.5);
  EXPECT_NEAR(image->pixels[values.size() - 1] * image->pixelScale, 3000.0, 0.5);
  // Vessel pixels are zero except in the unmasked volume and the two masks.
  PerfusionAttrib::GetInstance()->fRemoveVessels = true;
  auto &records = PerfusionUnit::Steps::Records(*unit);
  for (auto &r : records)
    r.vessel = 0;
  records[0].vessel = 1;
  for (int kind : {0, 2, 7, 10, 12}) {
    std::fill(values.begin(), values.end(), 1.0f);
    PerfusionUnit::Steps::Scale(*unit, image.get(), kind, {1.0f, 0.0f});
    EXPECT_EQ(image->pixels[0] != 0, kind == 2 || kind == 10 || kind == 12) << kind;
    EXPECT_NE(image->pixels[1], 0) << kind;
  }
  ImageList *maps = unit->CreateOutputMaps(0);
  ASSERT_EQ(maps->Count(), 5);
  const auto &lines = maps->getItem(0)->infoLines->Lines();
  EXPECT_EQ(lines[1], "Image Type: Blood Volume");
  EXPECT_EQ(lines[2], "AIF Deconvolution (SVD)");
  EXPECT_EQ(lines[3], "Pixels units: mL/100g");
  EXPECT_EQ(lines[4], "Analysis description: rBV map -Vessel masked");
  unit->CleanUpTempParameters();
}

TEST(PerfusionDeconvolution, LCurveMatchesTheLibrarysCornerSearch) {
  auto phantom = MakePhantom({{"A", 60, 4, 0}, {"C", 45, 6, 0}}, 50, 9u);
  PhantomSettings(*phantom, false);
  PerfusionAttrib::GetInstance()->SVDThresType = 1;
  SliceLists slices{&phantom->list};
  const std::vector<int> kinds{14};
  PerfusionUnit unit(&slices, nullptr, TBatchAttrib::GetInstance()->pAIF, &kinds, nullptr, true);
  for (int pixel : {0, 517, 1999}) {
    SCOPED_TRACE(pixel);
    EXPECT_FLOAT_EQ(unit.records()[pixel].regIndex, PerfusionUnit::Steps::LibraryLambda(unit, pixel));
  }
  ResetSettings();
}

namespace {

// The L-curve curvature at lambda from its sums (eta' before the factor
// -4 / lambda), and the walk over the lambdas that keeps the largest.
float Curvature(double rho, double eta, double deta, double lambda) {
  deta = -4.0 * deta / lambda;
  const double l2 = lambda * lambda;
  return static_cast<float>((2.0 * eta * rho / deta) *
                            (l2 * deta * rho + 2.0 * lambda * eta * rho + l2 * l2 * eta * deta) /
                            std::pow(rho * rho + l2 * eta * eta, 1.5));
}
template <class KappaAt> float Search(float lambdaStart, int steps, KappaAt kappaAt) {
  float best = lambdaStart, bestKappa = -1000000.0f;
  double lambda = lambdaStart;
  for (int step = 0; step < steps; ++step) {
    const float kappa = kappaAt(lambda);
    if (kappa > bestKappa) {
      best = static_cast<float>(lambda);
      bestKappa = kappa;
    }
    lambda += lambda < 2.0 ? 0.2 : lambda < 10.0 ? 1.0 : 3.0;
  }
  return best;
}

// The corner as each lambda of the toolbox's search once found it: the
// curve projected anew under the lambda's own fault guard.
float ToolboxCorner(float **U, const float *w, const float *c, int n, float lambdaStart, int steps) {
  return Search(lambdaStart, steps, [&](double lambda) {
    utilities::detail::FPGuard guard;
    double rho = 0.0, eta = 0.0, deta = 0.0;
    for (int i = 1; i <= n; ++i) {
      if (w[i] == 0.0f)
        continue;
      const double s2 = static_cast<double>(w[i]) * w[i];
      const double f = s2 / (lambda * lambda + s2);
      double beta = 0.0;
      for (int j = 1; j <= n; ++j)
        beta += static_cast<float>(U[j][i] * c[j]);
      const double b2 = beta * beta;
      rho += (1.0 - f) * (1.0 - f) * b2;
      eta += f * f * b2 / s2;
      deta += (1.0 - f) * f * f * b2 / s2;
    }
    volatile float kappa = Curvature(rho, eta, deta, lambda);
    return guard.Fired() ? -10000.0f : kappa;
  });
}

// The corner as the perfusion unit's own copy found it: one projection,
// b^2 / s^2 formed first, a curvature that is no number ranked last but one.
float UnitCorner(float **U, const float *w, const float *c, int n, float lambdaStart, int steps) {
  std::vector<double> beta(n + 1, 0.0), s2, b2, b2s2;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      beta[i] += static_cast<float>(U[j][i] * c[j]);
  for (int i = 1; i <= n; ++i) {
    if (w[i] == 0.0f)
      continue;
    s2.push_back(static_cast<double>(w[i]) * w[i]);
    b2.push_back(beta[i] * beta[i]);
    b2s2.push_back(b2.back() / s2.back());
  }
  return Search(lambdaStart, steps, [&](double lambda) {
    const double l2 = lambda * lambda;
    double rho = 0.0, eta = 0.0, deta = 0.0;
    for (size_t i = 0; i < s2.size(); ++i) {
      const double f = s2[i] / (l2 + s2[i]), g = 1.0 - f;
      rho += g * g * b2[i];
      eta += f * f * b2s2[i];
      deta += g * f * f * b2s2[i];
    }
    const float kappa = Curvature(rho, eta, deta, lambda);
    return std::isfinite(kappa) ? kappa : -10000.0f;
  });
}

} // namespace

// The one corner search keeps the toolbox's rule and arithmetic and the
// lambdas the unit chose for the phantom's curves, standard and delay
// insensitive. Where a curvature overflows on the way and ends finite (the
// single component below: the denominator overflows, the curvature is 0)
// the toolbox's rule ranks it as a fault, as the unit's copy did not.
TEST(PerfusionDeconvolution, TheLCurveCornerKeepsTheChosenLambdas) {
  const int steps = PerfusionAttrib().TikhonovIterations;
  for (bool delayInsensitive : {false, true}) {
    SCOPED_TRACE(delayInsensitive ? "delay insensitive" : "standard");
    auto phantom = MakePhantom(StandardRegions(), 50, 20261227u);
    PhantomSettings(*phantom, delayInsensitive);
    PerfusionAttrib::GetInstance()->SVDThresType = 1;
    SliceLists slices{&phantom->list};
    const std::vector<int> kinds{0};
    PerfusionUnit unit(&slices, nullptr, TBatchAttrib::GetInstance()->pAIF, &kinds, nullptr, true);
    int differing = 0, visited = 0;
    for (int pixel = 0; pixel < static_cast<int>(unit.records().size()); pixel += 13) {
      auto in = PerfusionUnit::Steps::Corner(unit, pixel);
      float *c = in.c.data();
      const float one = MathUtils::get_Tikhonov_lambda(in.U, nullptr, const_cast<float *>(in.w), c, in.n,
                                                       in.lambda0, steps);
      differing += one != unit.records()[pixel].regIndex;
      differing += one != ToolboxCorner(in.U, in.w, c, in.n, in.lambda0, steps);
      differing += one != UnitCorner(in.U, in.w, c, in.n, in.lambda0, steps);
      ++visited;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(visited, 400);
    ResetSettings();
  }

  float u[2] = {0, 1}, *U[2] = {nullptr, u};
  float w[2] = {0, 1e-30f}, c[2] = {0, 1e38f};
  EXPECT_EQ(MathUtils::get_Tikhonov_lambda(U, nullptr, w, c, 1, 1e-30f, 2), 0.2f);
  EXPECT_EQ(ToolboxCorner(U, w, c, 1, 1e-30f, 2), 0.2f);
  EXPECT_EQ(UnitCorner(U, w, c, 1, 1e-30f, 2), 1e-30f);
}

// With the gamma fit the AIF's fitted start is kept in samples, as every
// other way of finding the AIF keeps its arrival: the delay subtracts it
// times the time step, and the bolus index of the residue leakage method
// adds it to the baseline end. A time step of 1.5 s tells the units apart.
TEST(PerfusionGammaFit, TheAIFArrivalIsKeptInSamples) {
  const float dt = 1.5f;
  // The bolus reaches the arteries at 10 s, the second artery 3 s later.
  auto phantom = MakePhantom({{"artery", 0, 0, 0}, {"A", 60, 4, 0}, {"artery+3", 0, 0, 3}, {"B", 30, 2, 0}},
                             0, 3u, 60, dt);
  BolusflowSeams::seedSource() = [] { return 5u; };
  PhantomSettings(*phantom, false);
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  p.fDelT = dt;
  p.fBaselineMax = 2;
  p.fLastImage = 59;
  p.FPfit_type = 2;
  p.fLeakageCorrMethod = 1;
  p.AIFTargetPixelCount = 8;
  p.exclSpikes = false;
  TBatchAttrib::GetInstance()->iAIFMode = 1; // automatic
  SliceLists slices{&phantom->list};
  const std::vector<int> kinds{0, 5};
  PerfusionUnit unit(&slices, nullptr, nullptr, &kinds, nullptr, true);
  BolusflowSeams::seedSource() = nullptr;
  ASSERT_TRUE(unit.isGammaFit());
  ASSERT_TRUE(unit.isAIFDeconvolution());
  // The averaged AIF's first sample lies at (baselineEnd - 1) dt; the bolus
  // reaches it 10 s after the first scan.
  const int be = PerfusionUnit::Steps::BaselineEnd(unit);
  const float arrival = PerfusionUnit::Steps::AifArrival(unit);
  const double start = 10.0 - (be - 1) * dt;
  EXPECT_NEAR(arrival, start / dt, 0.3);
  EXPECT_EQ(PerfusionUnit::Steps::BolusIndex(unit), static_cast<int>(be + arrival));
  double delay[4] = {0, 0, 0, 0};
  int count[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < unit.records().size(); ++i) {
    const PerfModelParam &r = unit.records()[i];
    const int region = phantom->RegionOf(static_cast<int>(i));
    delay[region] += r.timeToPeak;
    ++count[region];
    // The delay is the pixel's fitted start less the AIF's, in seconds.
    if (region == 0 || region == 2) {
      ASSERT_NEAR(r.timeToPeak - r.arrivalTime, -start, 0.3) << "pixel " << i;
    }
  }
  EXPECT_NEAR(delay[2] / count[2] - delay[0] / count[0], 3.0, 0.3);
  ResetSettings();
}

// The fixed-threshold chain runs 32 pixels at once; it must leave every
// record as the one-pixel chain does, bit for bit, over pixels that take
// each of its ways out: no baseline, a signal above the baseline, negative
// and zero samples, spikes, pixels under the noise threshold, and the
// pixels past the last whole block.
TEST(PerfusionLanes, EveryRecordAsTheOnePixelChainLeavesIt) {
  struct Variant {
    const char *name;
    int type;
    bool delayInsensitive, residueVolume, noiseCutoff;
  };
  const Variant variants[] = {
      {"log ratio", 0, false, false, false},          {"percent change", 1, false, false, false},
      {"difference", 2, false, false, false},         {"delay-insensitive", 0, true, false, false},
      {"volume from residue", 0, false, true, false}, {"noise cut-off", 0, false, false, true},
  };
  for (const Variant &v : variants) {
    SCOPED_TRACE(v.name);
    auto phantom = MakePhantom(StandardRegions(), 30, 91u, 60);
    const int count = phantom->images.front()->pixelCount;
    ASSERT_NE(count % 32, 0) << "the phantom should leave pixels past the last block";
    for (size_t s = 0; s < phantom->images.size(); ++s) {
      int16_t *px = phantom->images[s]->pixels.get();
      if (v.type != 0) // the agent raises these signals
        for (int i = 0; i < count; ++i)
          px[i] = static_cast<int16_t>(30000 - px[i] / 2);
      for (int i = 0; i < 32; ++i)
        px[i] = 0; // no baseline: left out
      for (int i = 32; i < 48; ++i)
        px[i] = static_cast<int16_t>(s < 10 ? 100 : 20000); // above the baseline: no logarithm
      for (int i = 48; i < 64; ++i)
        px[i] = static_cast<int16_t>(s % 7 == 3 ? 0 : s % 7 == 5 ? -300 : px[i]); // zero and negative samples
      for (int i = 64; i < 80; ++i)
        px[i] = static_cast<int16_t>(s == 30 ? 32767 : px[i]); // a spike
      for (int i = 80; i < 96; ++i)
        px[i] = static_cast<int16_t>(s < 10 ? -5 : px[i]); // a negative baseline
      px[count - 1] = 0;
    }
    PhantomSettings(*phantom, v.delayInsensitive);
    PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
    p.fLastImage = 59;
    p.fSIConvType = v.type;
    p.getCBVFromRes = v.residueVolume;
    p.fUseNoiseCutoff = v.noiseCutoff;
    SliceLists slices{&phantom->list};
    const std::vector<int> kinds{0, 3};
    PerfusionUnit unit(&slices, nullptr, TBatchAttrib::GetInstance()->pAIF, &kinds, nullptr, true);
    ASSERT_TRUE(PerfusionUnit::Steps::InLanes(unit));
    std::vector<PerfModelParam> &records = PerfusionUnit::Steps::Records(unit);
    // Both chains start from the records as the run's mask left them.
    std::vector<PerfModelParam> start = records;
    for (PerfModelParam &r : start) {
      const uint8_t excluded = r.excluded;
      r = PerfModelParam{};
      r.excluded = excluded;
    }
    records = start;
    PerfusionUnit::Steps::SliceChain(unit);
    const std::vector<PerfModelParam> lanes = records;
    const float lanesResidueMax = unit.getResidueMax();
    records = start;
    PerfusionUnit::Steps::OnePixelChain(unit);
    int used = 0, differing = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      used += records[i].flow > 0;
      if (std::memcmp(&records[i], &lanes[i], sizeof(PerfModelParam)) != 0 && ++differing < 5) {
        ADD_FAILURE() << "pixel " << i << ": flow " << lanes[i].flow << " against " << records[i].flow;
      }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(used, count / 2);
    EXPECT_EQ(unit.getResidueMax(), lanesResidueMax);
    if (v.noiseCutoff) {
      EXPECT_GT(std::count_if(start.begin(), start.end(), [](const PerfModelParam &r) { return r.excluded; }),
                0);
    }
    ResetSettings();
  }
}
