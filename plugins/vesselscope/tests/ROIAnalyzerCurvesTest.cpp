// The analyser's life and binding, the ΔR2 conversion of the region curve,
// the mean reference curves and the per-voxel validity test.

#include "plugins/vesselscope/tests/VesselTestSupport.h"

#include "platform/rtl/Exception.h"

namespace {

constexpr int kSide = 16, kSlices = 4, kDynamics = 60;
constexpr double kTE[2] = {0.030, 0.100};

// The phantom of tests/vessel_peer.py: a border of background below the
// noise level, flat voxels below 1000 (rows 2-4), voxels that rise late above
// their baseline (rows 5-7) and bolus voxels (rows 8-13).
double PhantomValue(int x, int y, int s, int t, int echo) {
  if (x < 2 || x >= 14 || y < 2 || y >= 14)
    return (x + y + s + t) % 7 + 3;
  if (y < 5)
    return echo == 0 ? 800 + 10 * x + 5 * s : 500 + 10 * x;
  if (y < 8) {
    const double base = echo == 0 ? 1100 + 5 * x : 700 + 5 * x;
    if (t >= 45)
      return base + 300;
    return std::floor(base * std::exp(-kTE[echo] * GammaDeltaR2(t * 1.5, 10.0)) + 0.5);
  }
  const double s0 = echo == 0 ? 1200 + 20 * x + 30 * s : 900 + 15 * x + 20 * s;
  const double peak = 10.0 * (1.0 + 0.05 * (x % 3));
  return std::floor(s0 * std::exp(-kTE[echo] * GammaDeltaR2(t * 1.5, peak)) + 0.5);
}

std::vector<double> PeerCurve(const std::string &name) {
  for (const PeerLine &line : ReadPeer())
    if (line.name == name)
      return {line.v.begin() + 1, line.v.end()};
  ADD_FAILURE() << "no peer line " << name;
  return {};
}

class CurvesTest : public VesselTest {
protected:
  void bind(int echoes = 2) {
    window = std::make_unique<FuncWindow>(kSide, kSlices, kDynamics, echoes, PhantomValue);
    mc.volumes = &window->volumes;
    mc.funcDomain = window.get();
    mc.echoCount = echoes;
    analyser().setInterface(&host);
  }
  ROIAnalyzer &analyser() { return *ROIAnalyzer::getInstance(); }
  static void ExpectNear(const std::vector<float> &got, const std::vector<double> &want, double rel) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t t = 0; t < want.size(); ++t)
      EXPECT_NEAR(got[t], want[t], rel * std::fabs(want[t]) + 1e-6) << "dynamic " << t;
  }
  static std::vector<float> RunningSum(const std::vector<float> &v) {
    std::vector<float> out(v.size());
    float s = 0.0f;
    for (size_t t = 0; t < v.size(); ++t)
      out[t] = s += v[t];
    return out;
  }

  FakeMCDomain mc;
  HostWindow host{&mc};
  std::unique_ptr<FuncWindow> window;
};

TEST_F(CurvesTest, LifeAndBinding) {
  ROIAnalyzer &a = analyser();
  EXPECT_EQ(&a, ROIAnalyzer::getInstance());
  EXPECT_EQ(a.fNoiseLevel, 1);
  EXPECT_EQ(a.fSamplesPerInterval, 1);
  EXPECT_TRUE(a.fMeanCurve1.empty() && a.fModelCurve.empty());
  EXPECT_EQ(a.fGammaOnset + a.fGammaAlpha + a.fGammaRate + a.fGammaScale, 0.0f);

  StubWinDomain bare;
  try {
    a.setInterface(&bare);
    FAIL() << "no exception";
  } catch (const plat::Exception &e) {
    EXPECT_STREQ(e.what(), "ROIAnalyzer::setInterface():\tTMCDomain interface not found.");
  }

  a.setInterface(&host);
  EXPECT_EQ(a.fDomain, &host);
  EXPECT_EQ(a.fMCDomain, &mc);
  a.setInterface(&host); // rebinding attaches again
  EXPECT_EQ(mc.attached, 2);
  mc.notify(Domain::makeAspectSet(38) | Domain::makeAspectSet(48)); // no action
  EXPECT_EQ(a.fDynCount, 0);

  ROIAnalyzer::deleteInstance();
  EXPECT_EQ(mc.detached, 1);
  mc.notify(Domain::makeAspectSet(38)); // reaches no freed analyser
  EXPECT_NE(ROIAnalyzer::getInstance(), nullptr);
}

TEST_F(CurvesTest, ConvertsTheRegionCurveToDeltaR2) {
  // Both echoes S0 exp(-TE dR2(t)) with dR2 peaking at 20/s after the baseline.
  std::vector<float> s1(kDynamics), s2(kDynamics);
  std::vector<double> want(kDynamics);
  for (int t = 0; t < kDynamics; ++t) {
    want[t] = GammaDeltaR2(t * 1.5, 20.0);
    s1[t] = static_cast<float>(1500.0 * std::exp(-kTE[0] * want[t]));
    s2[t] = static_cast<float>(900.0 * std::exp(-kTE[1] * want[t]));
  }
  mc.setRegion(s1, s2);
  bind();
  std::vector<float> out1(kDynamics + 1, -7.0f), out2(kDynamics + 1, -7.0f);

  // Before any extraction there are no echo times: zeros.
  analyser().convertSIR2(out1.data(), out2.data());
  EXPECT_EQ(analyser().fDynCount, kDynamics);
  for (int t = 0; t < kDynamics; ++t)
    ASSERT_EQ(out1[t] + out2[t], 0.0f);
  EXPECT_EQ(out1[kDynamics], -7.0f); // one value per dynamic, no more

  ASSERT_EQ(analyser().extractMeanCurves(), kDynamics);
  analyser().convertSIR2(out1.data(), out2.data());
  for (int t = 0; t < kDynamics; ++t) {
    EXPECT_NEAR(out1[t], want[t], std::max(1e-4 * want[t], 1e-3)) << t;
    EXPECT_NEAR(out2[t], want[t], std::max(1e-4 * want[t], 1e-3)) << t;
  }

  // A null second output converts echo 1 only.
  std::fill(out1.begin(), out1.end(), -7.0f);
  analyser().convertSIR2(out1.data(), nullptr);
  EXPECT_NEAR(out1[15], want[15], 1e-4 * want[15]);

  // A dynamic of signal 0 gives 0 there; a baseline of 0 in echo 1 gives two zero curves.
  std::vector<float> dropped = s1;
  dropped[12] = 0.0f;
  mc.setRegion(dropped, s2);
  analyser().convertSIR2(out1.data(), out2.data());
  EXPECT_EQ(out1[12], 0.0f);
  EXPECT_NEAR(out1[13], want[13], 1e-4 * want[13]);
  dropped[12] = -40.0f; // a negative ratio, as a ratio of 0
  mc.setRegion(dropped, s2);
  analyser().convertSIR2(out1.data(), out2.data());
  EXPECT_EQ(out1[12], 0.0f);
  EXPECT_NEAR(out2[12], want[12], 1e-4 * want[12]);
  std::vector<float> noBaseline = s1;
  noBaseline[0] = noBaseline[1] = noBaseline[2] = 0.0f;
  mc.setRegion(noBaseline, s2);
  analyser().convertSIR2(out1.data(), out2.data());
  for (int t = 0; t < kDynamics; ++t)
    ASSERT_EQ(out1[t] + out2[t], 0.0f) << t;
}

TEST_F(CurvesTest, MeanCurvesAreThoseOfTheBolusVoxelsAlone) {
  bind();
  ROIAnalyzer &a = analyser();
  ASSERT_EQ(a.extractMeanCurves(), kDynamics);
  // Background (at most 9) at or below the noise level, every tissue voxel (800 and more) above.
  EXPECT_GE(a.fNoiseLevel, 9);
  EXPECT_LT(a.fNoiseLevel, 800);
  EXPECT_EQ(a.fFuncDomain, window.get());
  EXPECT_FLOAT_EQ(a.fEchoTime1, 0.030f);
  EXPECT_FLOAT_EQ(a.fEchoTime2, 0.100f);
  ExpectNear(a.fMeanCurve1, PeerCurve("mean1"), 1e-5);
  ExpectNear(a.fMeanCurve2, PeerCurve("mean2"), 1e-5);
  EXPECT_EQ(a.fCumulativeCurve1, RunningSum(a.fMeanCurve1));
  EXPECT_EQ(a.fCumulativeCurve2, RunningSum(a.fMeanCurve2));

  // Three echo times: curves, echo times and count stay; noise level and window are renewed.
  const std::vector<float> mean1 = a.fMeanCurve1, cumulative2 = a.fCumulativeCurve2;
  mc.echoTimes = {30.0f, 60.0f, 100.0f};
  a.fNoiseLevel = 1;
  a.fFuncDomain = nullptr;
  a.extractMeanCurves();
  EXPECT_EQ(a.fDynCount, kDynamics);
  EXPECT_EQ(a.fMeanCurve1, mean1);
  EXPECT_EQ(a.fCumulativeCurve2, cumulative2);
  EXPECT_FLOAT_EQ(a.fEchoTime2, 0.100f);
  EXPECT_GE(a.fNoiseLevel, 9);
  EXPECT_EQ(a.fFuncDomain, window.get());

  // No echo time: nothing computed.
  mc.echoTimes.clear();
  EXPECT_EQ(a.extractMeanCurves(), 0);
  EXPECT_EQ(a.fMeanCurve1, mean1);
}

TEST_F(CurvesTest, SingleEchoHasNoSecondCurve) {
  bind(1);
  mc.echoTimes = {30.0f};
  ROIAnalyzer &a = analyser();
  a.fMeanCurve2.assign(3, 1.0f); // left over from an earlier series
  ASSERT_EQ(a.extractMeanCurves(), kDynamics);
  ExpectNear(a.fMeanCurve1, PeerCurve("mean1"), 1e-5);
  EXPECT_TRUE(a.fMeanCurve2.empty());
  EXPECT_TRUE(a.fCumulativeCurve2.empty());
  std::vector<float> curve(kDynamics, 1200.0f);
  curve[20] = 500.0f;
  bool valid1 = false, valid2 = true;
  a.isValidDynCurve(curve.data(), nullptr, &valid1, &valid2);
  EXPECT_TRUE(valid1);
  EXPECT_FALSE(valid2);

  // The region curve converts in echo 1; echo 2 has no echo time and stays 0.
  std::vector<float> s1(kDynamics, 1000.0f), s2(kDynamics, 800.0f), out1(kDynamics), out2(kDynamics, -7.0f);
  s1[10] = s2[10] = 500.0f;
  mc.setRegion(s1, s2);
  a.convertSIR2(out1.data(), out2.data());
  EXPECT_FLOAT_EQ(out1[10], std::log(2.0f) / 0.030f);
  EXPECT_EQ(out2, std::vector<float>(kDynamics, 0.0f));
}

TEST_F(CurvesTest, AnEchoWithoutValidVoxelsKeepsZeroCurves) {
  // Echo 2 is flat everywhere: no valid curve. In echo 1 the bolus voxels
  // fall below 0 at dynamic 30: a negative ratio, ΔR2 0.
  window =
      std::make_unique<FuncWindow>(kSide, kSlices, kDynamics, 2, [](int x, int y, int s, int t, int echo) {
        if (echo == 1)
          return 600.0;
        const bool bolus = x >= 2 && x < 14 && y >= 8 && y < 14;
        return bolus && t == 30 ? -50.0 : PhantomValue(x, y, s, t, 0);
      });
  mc.volumes = &window->volumes;
  mc.funcDomain = window.get();
  analyser().setInterface(&host);
  ASSERT_EQ(analyser().extractMeanCurves(), kDynamics);
  EXPECT_EQ(analyser().fMeanCurve2, std::vector<float>(kDynamics, 0.0f));
  EXPECT_EQ(analyser().fCumulativeCurve2, std::vector<float>(kDynamics, 0.0f));
  std::vector<double> want = PeerCurve("mean1");
  EXPECT_EQ(analyser().fMeanCurve1[30], 0.0f);
  want[30] = 0.0;
  ExpectNear(analyser().fMeanCurve1, want, 1e-5);
}

// On a noisy series whose curves lie near every limit of the validity test,
// the extraction equals the voxel-by-voxel loop over isValidDynCurve with
// single-precision sums.
TEST_F(CurvesTest, ExtractionEqualsTheVoxelLoop) {
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0.0, 6.0);
  window =
      std::make_unique<FuncWindow>(kSide, kSlices, kDynamics, 2, [&](int x, int y, int s, int t, int echo) {
        const int kind = (x * 7 + y * 3 + s) % 5;
        const double base = (echo == 0 ? 1150 : 950) + 4 * x;
        double v = base * std::exp(-kTE[echo] * GammaDeltaR2(t * 1.5, 2.0 + 2.0 * kind));
        if (kind == 4 && t >= 50)
          v = base + 60; // late level near mean + 2 x variance
        if (x == 0 || y == 0)
          v = 5;
        return v + noise(rng);
      });
  mc.volumes = &window->volumes;
  mc.funcDomain = window.get();
  ROIAnalyzer &a = analyser();
  a.setInterface(&host);
  ASSERT_EQ(a.extractMeanCurves(), kDynamics);

  for (int echo = 0; echo < 2; ++echo) {
    std::vector<float> mean(kDynamics, 0.0f), curve(kDynamics);
    int count = 0, rejected = 0;
    for (int p = 0; p < kSide * kSide; ++p)
      for (int s = 0; s < kSlices; ++s) {
        if (window->volumes[0]->getItem(s)->pixels[p] <= a.fNoiseLevel)
          continue;
        for (int t = 0; t < kDynamics; ++t)
          curve[t] = window->volumes[echo * kDynamics + t]->getItem(s)->pixels[p];
        bool valid = false, none = false;
        a.isValidDynCurve(curve.data(), nullptr, &valid, &none);
        if (!valid) {
          ++rejected;
          continue;
        }
        ++count;
        for (int t = 0; t < kDynamics; ++t)
          mean[t] += curve[t];
      }
    ASSERT_GT(count, 100);
    ASSERT_GT(rejected, 50);
    for (float &v : mean)
      v /= static_cast<float>(count);
    const float s0 = (mean[0] + mean[1] + mean[2]) / 3.0f;
    const std::vector<float> &got = echo ? a.fMeanCurve2 : a.fMeanCurve1;
    for (int t = 0; t < kDynamics; ++t) {
      const double want = -std::log(mean[t] / s0) / kTE[echo];
      EXPECT_NEAR(got[t], want, 1e-5 * std::fabs(want) + 2e-5) << echo << " " << t;
    }
  }
}

TEST_F(CurvesTest, ValidityTest) {
  struct Case {
    const char *what;
    int baselineMax;
    std::vector<float> curve;
    bool valid;
  };
  auto bolus = [](float base, float low, float late) {
    std::vector<float> c(30, base);
    c[8] = low;
    for (int t = 20; t < 30; ++t)
      c[static_cast<size_t>(t)] = late;
    return c;
  };
  std::vector<Case> cases = {
      {"bolus returning to baseline", 2, bolus(1200, 600, 1200), true},
      {"late level above the baseline", 2, bolus(1200, 600, 1201), false},
      {"flat below 1000", 2, std::vector<float>(30, 800.0f), false},
      {"baseline 1500, minimum 1400: the search starts at 1000", 2, bolus(1500, 1400, 1500), true},
      {"baseline end 0: spread 0.1 x mean", 0, bolus(1000, 500, 1190), true},
      {"baseline end 0, late level past mean + 0.2 x mean", 0, bolus(1000, 500, 1210), false},
      {"baseline end 1: spread from two values", 1, bolus(1000, 500, 1010), false},
      {"five values: their sum over ten", 2, {1000, 1000, 1000, 500, 3000}, true},
  };
  // A noisy baseline raises the limit by twice its sample variance.
  std::vector<float> noisy = bolus(1000, 500, 1000);
  noisy[0] = 998;
  noisy[2] = 1002;
  for (int t = 20; t < 30; ++t)
    noisy[t] = 1007; // variance 4: limit 1008
  cases.push_back({"late level within mean + 2 x variance", 2, noisy, true});
  for (int t = 20; t < 30; ++t)
    noisy[t] = 1009;
  cases.push_back({"late level past mean + 2 x variance", 2, noisy, false});

  ROIAnalyzer &a = analyser();
  for (Case &c : cases) {
    perf().fBaselineMax = c.baselineMax;
    a.fDynCount = static_cast<int>(c.curve.size());
    std::vector<float> twice = c.curve;
    bool v1 = !c.valid, v2 = !c.valid;
    a.isValidDynCurve(c.curve.data(), twice.data(), &v1, &v2);
    EXPECT_EQ(v1, c.valid) << c.what;
    EXPECT_EQ(v2, c.valid) << c.what;
  }
}

} // namespace
