// Bolusflow and Ktransmap in one process: both engines search the AIF by
// clustering in classes of the same names, and each must run its own. Two
// programs hold this case, one loading each engine first.

#include "parameters/PermeabilityAttrib.h"
#include "plugins/bolusflow/PerfusionUnit.h"
#include "plugins/bolusflow/tests/PerfusionTestSupport.h"
#include "plugins/ktransmap/DCEFormCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

TEST(TwoEngines, EachAIFSearchRunsItsEnginesOwnClustering) {
  // Ktransmap's, from its window's rules: a slice of 12 x 12 pixels over 24
  // scans, the first six pixels an early narrow bolus, the next six a later
  // broad one, the rest flat tissue alternating by 40 around 160.
  constexpr int kW = 12, kScans = 24;
  std::vector<std::unique_ptr<nImage>> owned;
  ImageList images;
  for (int t = 0; t < kScans; ++t) {
    owned.push_back(bolusflow_test::MakeImage(kW, kW, 0));
    nImage &im = *owned.back();
    const double early = 900 * std::exp(-0.5 * (t - 6.0) * (t - 6.0) / 1.44);
    const double late = t < 9 ? 0.0 : 360 * std::exp(-0.5 * (t - 14.0) * (t - 14.0) / 9.0);
    for (int p = 0; p < kW * kW; ++p)
      im.pixels[p] = static_cast<int16_t>(p < 6    ? 120 + early
                                          : p < 12 ? 120 + late
                                                   : 160 + ((t + p) % 2 ? 40 : -40));
    images.Add(&im);
  }
  PermeabilityAttrib &perm = *PermeabilityAttrib::GetInstance();
  const int savedTarget = perm.AIFTargetPixelCount;
  perm.AIFTargetPixelCount = 5;
  DCEFormCore core;
  core.fImages = &images;
  core.fPreBolusMax = 3;
  core.fLastImage = kScans - 1;
  core.autoDetectAIF(&images, TRect{0, 0, kW, kW}, false);
  perm.AIFTargetPixelCount = savedTarget;
  ASSERT_TRUE(core.fAIFClusters);
  ASSERT_EQ(core.fAIFClusters->size(), 5u);
  for (const auto &pixel : *core.fAIFClusters)
    EXPECT_LT(pixel->PixelY * kW + pixel->PixelX, 6) << "an early-bolus pixel";

  // Bolusflow's, from its analysis.
  auto phantom = bolusflow_test::BlindPhantom();
  bolusflow_test::ExpectTheArteriesCurve(*bolusflow_test::BlindSearch(*phantom));
  bolusflow_test::ResetSettings();
}
