// The residue function, the AIF curves dialog's rules and the settings
// dialogs' values, without widgets.

#include "plugins/bolusflow/PerfusionSettingsRules.h"
#include "plugins/bolusflow/ResidueFunction.h"
#include "plugins/bolusflow/TAIFDispRules.h"
#include "plugins/bolusflow/tests/PerfusionTestSupport.h"

#include "utilities/MessageSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace bolusflow_test;

namespace {

// The same shape as the phantom's AIF but unscaled: it peaks at t0 + 4.5 with about 4.54. The test
// on s keeps it 0 before the onset, where the cube would turn negative and the exponential grow.
float Gamma(float t, float t0) {
  const float s = t - t0;
  return s > 0 ? s * s * s * std::exp(-s / 1.5f) : 0.0f;
}

std::unique_ptr<AIFAttrib> MakeAIF(int n, float t0) {
  auto aif = std::make_unique<AIFAttrib>();
  for (int i = 0; i < n; ++i)
    aif->Samples.push_back(std::make_unique<float>(Gamma(static_cast<float>(i), t0)));
  return aif;
}

// Tissue: the AIF convolved with an exponential residue of mean time 4 s.
std::vector<float> Tissue(int n, float t0, float k) {
  std::vector<float> c(n, 0.0f);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j)
      c[i] += k * Gamma(static_cast<float>(j), t0) * std::exp(-(i - j) / 4.0f);
  return c;
}

// Resets before each test because the settings are singletons and two of these tests change them.
class Residue : public ::testing::Test {
protected:
  void SetUp() override { ResetSettings(); }
};

TEST_F(Residue, TitleAndLeakageLine) {
  auto aif = MakeAIF(40, 10);
  std::vector<float> tissue = Tissue(40, 10, 0.05f);
  ResidueFunction plain(*aif, 5, 39, 1.0f, 100.0f, false);
  plain.findResidue(tissue);
  const std::string t = plain.Title();
  // A backward search from position 0 can match only there, so this checks that the title starts
  // with the text.
  EXPECT_EQ(t.rfind("rBF (ml/100g/min)=", 0), 0u);
  EXPECT_NE(t.find("; rBV (mL/100g)="), std::string::npos);
  EXPECT_NE(t.find("; Tikhonov lambda="), std::string::npos);
  EXPECT_EQ(t.find("K2 (1/min) ="), std::string::npos);
  EXPECT_GT(plain.rBF, 0);
  // A leaking tissue curve (a growing tail) with the leakage column.
  for (int i = 0; i < 40; ++i)
    tissue[i] += 0.02f * i;
  ResidueFunction leaking(*aif, 5, 39, 1.0f, 100.0f, true);
  leaking.findResidue(tissue);
  ASSERT_NE(leaking.K2, 0.0f);
  EXPECT_NE(leaking.Title().find("\nK2 (1/min) ="), std::string::npos);
  // An empty curve changes nothing; a short AIF reads 0 past its end.
  ResidueFunction shortAIF(*MakeAIF(20, 10), 5, 39, 1.0f, 100.0f, false);
  shortAIF.findResidue({});
  EXPECT_FALSE(shortAIF.computed);
  shortAIF.findResidue(tissue);
  EXPECT_TRUE(shortAIF.computed);
}

// The AIF starts at 14 and the tissue at 10, so the true delay is -4 s. The doubled length N
// leaves room for a residue that starts before time 0: its maximum falls below `extra`, and
// shownIndex is then negative.
TEST_F(Residue, DelayInsensitiveShowsANegativeDelay) {
  PerfusionAttrib::GetInstance()->IsDelayInsensitiveSVD = true;
  auto aif = MakeAIF(40, 14);
  // The tissue arrives 4 s before the AIF.
  ResidueFunction r(*aif, 5, 39, 1.0f, 100.0f, false);
  r.findResidue(Tissue(40, 10, 0.05f));
  EXPECT_EQ(r.N, 2 * r.L);
  EXPECT_LT(r.maxIndex, r.extra);
  EXPECT_LT(r.shownIndex, 0);
  EXPECT_NE(r.Title().find("; Delay (sec)=-"), std::string::npos);
}

// The AIF is scaled by 0.01 and Tissue's k by the same factor, from 0.05 to 0.0005, so the two
// curves keep their ratio. The ASSERT confirms that the L-curve's lambda is small enough for the
// case under test. R must then equal the fixed run's exactly, while the lambda kept by each run
// differs.
TEST_F(Residue, SmallLCurveLambdaUsesTheFixedThreshold) {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  auto aif = MakeAIF(40, 10);
  for (auto &v : aif->Samples)
    *v *= 0.01f;
  const std::vector<float> tissue = Tissue(40, 10, 0.0005f);
  p.SVDThresType = 0;
  ResidueFunction fixed(*aif, 5, 39, 1.0f, 1.0f, false);
  fixed.findResidue(tissue);
  p.SVDThresType = 1;
  ResidueFunction lcurve(*aif, 5, 39, 1.0f, 1.0f, false);
  lcurve.findResidue(tissue);
  ASSERT_LT(lcurve.lambda, 0.05f * lcurve.wmax + 1.0f);
  EXPECT_EQ(lcurve.R, fixed.R);
  EXPECT_NE(lcurve.lambda, fixed.lambda);
}

TEST(AIFCurves, TitlesPointsAndSelection) {
  MessageLog messages;
  std::vector<std::unique_ptr<nImage>> owned;
  ImageList images;
  for (int i = 0; i < 3; ++i) {
    owned.push_back(MakeImage(50, 50, static_cast<short>(-10 * i)));
    owned.back()->pixelScale = 0.5f;
    images.Add(owned.back().get());
  }
  ClusterCandidates list;
  for (int k = 0; k < 5; ++k) {
    list.push_back(std::make_unique<ClusterAIFattrib>(0));
    list.back()->PixelX = 12 + k;
    list.back()->PixelY = 40;
  }
  const auto curves = bolusflow::BuildAIFPixelCurves(list, &images, 1.5f);
  ASSERT_EQ(curves.size(), 5u);
  EXPECT_EQ(curves[0].title, "x=12;y=40");
  // Image 2 holds -20 at scale 0.5 and lies at 2 * 1.5, hence (3.0, -10.0).
  EXPECT_EQ(curves[0].points[2], std::make_pair(3.0, -10.0));
  EXPECT_EQ(curves[0].labels[1], "1.50");

  // Disabling every curve is refused with a message and leaves the list as it was.
  EXPECT_FALSE(bolusflow::ApplyAIFCurveSelection(list, std::vector<bool>(5, false)));
  EXPECT_EQ(list.size(), 5u);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0],
            "All AIF curves have been disabled.\nNeed at least one enabled AIF curve.\nAction cancelled");
  // With all curves enabled there is nothing to remove, so false here means unchanged.
  EXPECT_FALSE(bolusflow::ApplyAIFCurveSelection(list, std::vector<bool>(5, true)));
  // The mask drops entries 0 and 2, x = 12 and 14, and the rest keep their order.
  EXPECT_TRUE(bolusflow::ApplyAIFCurveSelection(list, {false, true, false, true, true}));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->PixelX, 13);
  EXPECT_EQ(list[1]->PixelX, 15);
  EXPECT_EQ(list[2]->PixelX, 16);
}

// Uses no fixture, so it resets the settings itself. Load takes the values from the settings and
// Store writes them back, so p has to be changed before each Load.
TEST(PerfusionSettings, StoreRules) {
  ResetSettings();
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  p.ThresSVD = 0.3f;
  auto v = bolusflow::PerfusionSettingsValues::Load();
  v.iterativeThreshold = true;
  v.svdThreshold = 0.7;
  v.outlierPercent = 2.0;
  v.Store();
  // With the iterative threshold on, the edited 0.7 is not stored and ThresSVD keeps its value.
  // The outlier percentage becomes a quantile: 1 - 2 / 100 = 0.98.
  EXPECT_FLOAT_EQ(p.ThresSVD, 0.3f);
  EXPECT_EQ(p.SVDThresType, 1);
  EXPECT_FLOAT_EQ(p.fOutlierQuantile, 0.98f);

  p.fPopAIFType = 1;
  p.fFixGammaOnset = p.fFixGammaAmplitude = true;
  auto a = bolusflow::AdvancedPerfusionSettingsValues::Load();
  EXPECT_EQ(a.popAIFButton, 1);
  a.popAIFButton = 2;
  a.Store();
  // Button 2 selects the curve from file: it sets that flag, keeps the previous type 1 and
  // releases both fixed gamma parameters.
  EXPECT_EQ(p.fPopAIFType, 1);
  EXPECT_TRUE(p.fPopAIFFromFile);
  EXPECT_FALSE(p.fFixGammaOnset || p.fFixGammaAmplitude);
  EXPECT_EQ(p.fMaskClusterCount, 5);

  const std::string warning =
      "The specified AIF appears to be too short (< 30 sec).\nCorrect temp res specified?";
  EXPECT_EQ(bolusflow::PopAIFLengthWarning(400, 0.1), warning);
  EXPECT_EQ(bolusflow::PopAIFLengthWarning(400, 0.3), "");
}

} // namespace
